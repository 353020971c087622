// The page's sound clock against a stub AudioContext, without a browser: for the quiet time after
// each start of the context (the first, and a resume after a suspension) the page asks the output
// nothing (getOutputTimestamp, outputLatency, baseLatency: the questions that deadlock Firefox's
// page process while its output starts), yet its clock of what is heard moves, never ahead of the
// render position less the longest output latency seen (72 ms); after that window it takes the
// output's own position again, except in Firefox, where it never asks.
//   node web_sound_rule.js [firefox]      exit 0 passed, 1 failed
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const source = fs.readFileSync(path.join(__dirname, '../../web/page_sound.js'), 'utf8');

// A context whose render position the test sets; it records each output question with the
// render position it came at.
class StubContext {
  constructor() {
    this.state = 'running';
    this.currentTime = 0;
    this.questions = [];
    this.listeners = [];
    this.destination = {};
  }
  get outputLatency() {
    this.questions.push(['outputLatency', this.currentTime]);
    return 0.035;
  }
  get baseLatency() {
    this.questions.push(['baseLatency', this.currentTime]);
    return 0.01;
  }
  getOutputTimestamp() {
    this.questions.push(['getOutputTimestamp', this.currentTime]);
    return {contextTime: this.currentTime - 0.035, performanceTime: clock.now};
  }
  createGain() {
    return {gain: {value: 1}, connect() {}};
  }
  addEventListener(type, fn) {
    if (type === 'statechange') this.listeners.push(fn);
  }
  become(state) {
    this.state = state;
    for (const fn of this.listeners) fn();
  }
}

// Where the deadlocks were seen: at the output's start, the last of them after five pictures
// (0.4 s) with a page that kept quiet for 0.2 s; the page must keep quiet for a second at least.
const quietS = 1;
const clock = {now: 0};
let made = null;
// With "firefox": a browser that has navigator.getAutoplayPolicy (Firefox), where the page never
// asks the output.
const firefox = process.argv[2] === 'firefox';
// What the clock may not pass in the quiet time: the render position less the longest output
// latency seen, or in Firefox its own (the stub's, 35 ms).
const ahead = firefox ? 0.035 : 0.072;
const sandbox = {
  performance: {now: () => clock.now},
  navigator: firefox ? {getAutoplayPolicy: () => 'allowed'} : {},
  AudioContext: class extends StubContext {
    constructor() {
      super();
      made = this;
    }
  },
  setTimeout, clearTimeout, Promise, Math, Number,
};
vm.createContext(sandbox);
const sound = vm.runInContext(source + '\nsorvelSound', sandbox);

const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};

const c = sound.ensure();
// Each run: the context begins to run at `from` (render time), the clock asked every 20 ms for 4 s.
const runs = [['the first start', 0], ['a resume after a suspension', 10]];
for (const [what, from] of runs) {
  if (from > 0) {
    c.become('suspended');
    c.currentTime = from;
    clock.now = from * 1000;
    c.become('running');
  }
  c.questions = [];
  let last = -Infinity, movedQuiet = false;
  for (let t = from; t <= from + 4; t += 0.02) {
    c.currentTime = t;
    clock.now = t * 1000;
    const r = sound.clock();
    check(r.heard >= last, `${what}: the clock went back at ${t.toFixed(2)} s`);
    if (t < from + quietS) {
      check(r.heard <= Math.max(0, t - ahead) + 1e-9, `${what}: heard ${r.heard} at ${t.toFixed(2)} s, ahead`);
      if (r.heard > last && last > -Infinity && r.running) movedQuiet = true;
    }
    last = r.heard;
  }
  const early = c.questions.filter(([, at]) => at < from + quietS);
  const late = c.questions.filter(([, at]) => at >= from + quietS);
  check(early.length === 0, `${what}: ${early.length} output questions in the quiet time, the ` +
                            `first ${JSON.stringify(early[0])}`);
  if (firefox)
    check(late.length === 0, `${what}: ${late.length} output questions in Firefox`);
  else
    check(late.length > 0, `${what}: the output never asked after the quiet time`);
  check(movedQuiet, `${what}: the clock stood still in the quiet time`);
  console.log(`${what}: ${early.length} output questions in the first ${quietS} s, ` +
              `${late.length} after`);
}
check(made === c, 'the page made no context of its own');
if (failures.length) {
  for (const f of failures) console.log(`FAIL: ${f}`);
  process.exit(1);
}
console.log('ok: no output question while the output starts, the clock moving');
