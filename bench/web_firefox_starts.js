// Firefox's sound start: starts the page's demo RUNS times in Firefox with a window (on DISPLAY,
// say under Xvfb) and a PulseAudio of its own (or the PulseAudio server that SORVEL_PULSE_SERVER
// names, say pipewire-pulse: web_firefox_starts.sh), each start in a fresh browser context,
// optionally with SPIN busy processes beside it for load, and counts the starts whose page stopped
// answering (Firefox's deadlock at the sound output's start, docs/platforms.md) or never played 40
// buffers (3.2 s, past the page's quiet time). A benchmark: it prints, it never fails.
//   node bench/web_firefox_starts.js BUILD_WEB [RUNS [SPIN]]
'use strict';
const {spawn, spawnSync} = require('child_process');
const os = require('os');
const {serve} = require('../support/serve');
const {launch, openPage} = require('../support/browser');

const [site, runsArg, spinArg] = process.argv.slice(2);
const runs = Number(runsArg || 60), spin = Number(spinArg || 0);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves to the value of fn in the page, or 'silent' when the page gives no answer within ms.
function ask(page, fn, ms) {
  let timer;
  const silent = new Promise((done) => (timer = setTimeout(() => done('silent'), ms)));
  return Promise.race([silent, page.evaluate(fn).catch(() => 'silent')])
      .finally(() => clearTimeout(timer));
}

async function main() {
  const spinners = [];
  for (let i = 0; i < spin; ++i)
    spinners.push(spawn(process.execPath, ['-e', 'for (;;) {}'], {stdio: 'ignore'}));
  const server = await serve({'/': site});
  const given = process.env.SORVEL_PULSE_SERVER;
  // The server's own name ("PulseAudio (on PipeWire 1.4.2)" from pipewire-pulse).
  const named = given && /^Server Name: (.*)$/m.exec(spawnSync(
    'pactl', ['info'], {encoding: 'utf8', env: {...process.env, PULSE_SERVER: given}}).stdout);
  const sound = given ? (named ? named[1] : given) : 'PulseAudio';
  const {browser, close} = await launch({browser: 'firefox', headless: false, pulse: given});
  let hangs = 0, silentStarts = 0;
  const loads = [];
  try {
    for (let i = 1; i <= runs; ++i) {
      const context = await browser.createBrowserContext();
      let outcome = 'played', last = 0;
      try {
        const page = await openPage(context, server.url + '?src=demo.sorvel');
        for (const end = Date.now() + 30000;;) {
          const n = await ask(page, () => window.sorvelTap.count, 15000);
          if (n === 'silent') {
            outcome = `hang (after ${last} buffers)`;
            break;
          }
          last = n;
          if (n >= 40) break;
          if (Date.now() > end) {
            outcome = `no sound (${n} buffers in 30 s)`;
            break;
          }
          await sleep(200);
        }
      } catch (e) {
        outcome = `error: ${e.message}`;
      }
      if (outcome.startsWith('hang')) ++hangs;
      else if (outcome !== 'played') ++silentStarts;
      loads.push(os.loadavg()[0]);
      console.log(`start ${i}: ${outcome}; load ${os.loadavg()[0].toFixed(2)}`);
      await Promise.race([context.close().catch(() => {}), sleep(15000)]);
    }
  } finally {
    await close();
    await server.close();
    for (const s of spinners) s.kill();
  }
  loads.sort((a, b) => a - b);
  console.log(`${runs} starts in headful Firefox (${sound}), ${spin} busy processes beside: ` +
              `${hangs} hangs, ${silentStarts} other failures; load average ${loads[0].toFixed(1)} ` +
              `to ${loads[loads.length - 1].toFixed(1)} (the machine's ${os.cpus().length} ` +
              `processors), ${os.availableParallelism()} processors ours`);
}

main().then(() => process.exit(0), (e) => {
  console.log(`failed: ${e.message}`);
  process.exit(1);
});
