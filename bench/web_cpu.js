// The web player's CPU against the native player's, in the same run: the native player on the demo
// (a private Xvfb, SDL's dummy sound), then the page playing the demo with its picture at 608 x 352
// CSS pixels (device-pixel ratio 1) in headless Chromium and in Firefox with a window (on a
// private Xvfb), each in a window (the controls on view, the seek bar moving) and full screen.
// Firefox refuses full screen there ("Fullscreen request denied", no window manager): its full
// screen case is the stage laid over the window's content area with the page told that it is
// full screen. The cases alternate, RUNS rounds of SECS seconds each. CPU is the scheduler's own
// count (/proc/PID/task/*/schedstat) summed over every thread of every process of the browser
// (renderer, GPU, audio service; Firefox's content and socket processes), in % of one core; the X
// server and Firefox's PulseAudio are given apart.
//   [RUNS=3] [SECS=20] [CASES=native,chromium-window,...] [REPEAT=N] [THREADS=1] \
//     node bench/web_cpu.js [BUILD_WEB [BUILD]]
// A case is native or BROWSER-VIEW (chromium or firefox, window or full), or BROWSER-VIEW-FLOOR
// for the browser's own floor instead of the player's page (bench/web_floor.html): floor
// (pictures and sound), floor_pictures or floor_sound. REPEAT=N plays the demo N times over as
// one stream (?src=), so that the seek bar has more frames than pixels (the demo's 300 frames move
// its thumb a pixel or more at every picture). THREADS=1 adds, for each case, its busiest threads
// in the last round (process kind | thread name). A benchmark: it prints, it never fails.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve} = require('../support/serve');
const {launch, openPage} = require('../support/browser');

const site = path.resolve(process.argv[2] || 'build-web');
const build = path.resolve(process.argv[3] || 'build');
const runs = Number(process.env.RUNS) || 3, seconds = Number(process.env.SECS) || 20;
const allCases = ['native', 'chromium-window', 'chromium-full', 'firefox-window', 'firefox-full'];
const cases = process.env.CASES ? process.env.CASES.split(',') : allCases;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The window for the windowed cases: wide enough for the controls in one row, narrow enough that
// the picture keeps its own size (page_fit.js takes the whole factor 1 below 1.17 times it).
const windowSize = {width: 700, height: 720};

function load() {
  return os.loadavg().map((l) => l.toFixed(2)).join(', ');
}

// Every process under root (root included): pid -> kind (Chromium's --type, else the program).
function tree(root) {
  const parent = new Map(), cmd = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      cmd.set(Number(d), fs.readFileSync(`/proc/${d}/cmdline`, 'utf8'));
    } catch (e) {
      // gone meanwhile
    }
  }
  const out = new Map();
  for (const [pid, c] of cmd) {
    let p = pid;
    while (p > 1 && p !== root) p = parent.get(p) || 0;
    if (p !== root) continue;
    const type = /--type=([a-z-]+)/.exec(c), sub = /--utility-sub-type=([a-zA-Z.]+)/.exec(c);
    // Firefox's child processes end their command line with their kind (tab, socket, rdd, ...).
    const args = c.split('\0').filter((x) => x);
    const kind = type ? (sub ? `${type[1]}:${sub[1]}` : type[1]) :
                        path.basename(args[0] || '?') +
                        (args.includes('-contentproc') ? ':' + args[args.length - 1] : '');
    out.set(pid, kind);
  }
  return out;
}

// CPU nanoseconds of every thread of the processes given: Map "pid/tid" -> {key, ns}.
function threadTimes(processes) {
  const out = new Map();
  for (const [pid, kind] of processes) {
    let tids;
    try {
      tids = fs.readdirSync(`/proc/${pid}/task`);
    } catch (e) {
      continue;
    }
    for (const tid of tids) {
      try {
        const ns = Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
        const comm = fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        out.set(`${pid}/${tid}`, {key: `${kind} | ${comm}`, ns});
      } catch (e) {
        // gone meanwhile
      }
    }
  }
  return out;
}

// Measures seconds of the processes that roots() names (a function, read again at the end so that
// processes started meanwhile count) and, over the same span, each of apart (name -> pid):
// {share, threads, apart} with share in % of one core, threads the busiest thread keys with their
// shares, apart a text of the others' shares. A thread that ends meanwhile is left out.
async function measure(roots, apart = {}) {
  const all = () => {
    const m = new Map();
    for (const r of roots()) for (const [p, k] of tree(r)) m.set(p, k);
    return m;
  };
  const others = () => Object.entries(apart).map(([name, pid]) => {
    let ns = 0;
    for (const t of threadTimes(new Map([[pid, name]])).values()) ns += t.ns;
    return ns;
  });
  const before = threadTimes(all()), o0 = others(), t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const after = threadTimes(all()), o1 = others(), s = Number(process.hrtime.bigint() - t0) / 1e9;
  let total = 0;
  const per = new Map();
  for (const [id, t] of after) {
    const d = t.ns - (before.has(id) ? before.get(id).ns : 0);
    total += d;
    per.set(t.key, (per.get(t.key) || 0) + d);
  }
  const pct = (ns) => (100 * ns) / 1e9 / s;
  return {share: pct(total),
          apart: Object.keys(apart).map((name, i) => `${name} ${pct(o1[i] - o0[i]).toFixed(2)}`).join(', '),
          threads: [...per].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([k, d]) => [k, pct(d)])};
}

// A private Xvfb of width x height: {display, pid, stop}.
async function xvfb(width, height) {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten',
                           'tcp', '-noreset'], {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
  const display = await new Promise((done, fail) => {
    let text = '';
    x.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) done(':' + text.trim());
    });
    x.on('exit', () => fail(new Error('Xvfb did not start')));
    setTimeout(() => fail(new Error('Xvfb did not start in 30 s')), 30000);
  });
  return {display, pid: x.pid, stop: () => x.kill('SIGKILL')};
}

async function native() {
  const x = await xvfb(2560, 1600);
  const demo = path.join(os.tmpdir(), `sorvel-cpu-demo-${process.pid}.sorvel`);
  try {
    if (!fs.existsSync(demo)) fs.copyFileSync(path.join(site, 'demo.sorvel'), demo);
    const player = spawn(path.join(build, 'sorvel-player'), [demo], {
      stdio: 'ignore',
      env: {...process.env, DISPLAY: x.display, SDL_VIDEODRIVER: 'x11', SDL_AUDIODRIVER: 'dummy'},
    });
    try {
      await sleep(3000);
      const r = await measure(() => [player.pid], {Xvfb: x.pid});
      return {...r, size: '608x352 window'};
    } finally {
      player.kill('SIGKILL');
    }
  } finally {
    x.stop();
  }
}

// The page playing the demo in browserName, full screen or in a window.
const floorQuery = {floor: '', floor_pictures: '?sound=0', floor_sound: '?canvas=0'};

async function page(server, browserName, full, floor) {
  let x = null;
  const chromium = browserName === 'chromium';
  const options = {browser: browserName, ...windowSize};
  if (chromium && full) {
    options.width = 608;
    options.height = 352;
    options.args = ['--screen-info={608x352}'];
  }
  if (!chromium) {
    x = await xvfb(1280, 1024);
    process.env.DISPLAY = x.display;
    options.headless = false;
  }
  let b;
  try {
    b = await launch(options);
  } catch (e) {
    if (x) x.stop();
    throw e;
  }
  try {
    const repeat = Number(process.env.REPEAT) || 0;
    const p = await openPage(b.browser, server.url + (floor ? 'bench/web_floor.html' + floorQuery[floor] :
                                                      repeat ? '?src=t/long.sorvel' : ''));
    if (floor || !repeat) await p.click('#demo');
    await p.waitForFunction(() => window.sorvelTap.count > 25, {timeout: 60000});
    if (full && chromium) {
      await p.click('#full');
      await p.waitForFunction(() => document.fullscreenElement !== null, {timeout: 60000});
    } else if (full) {
      // Firefox refuses full screen here ("Fullscreen request denied", with a window on Xvfb and
      // no window manager, from a trusted click too): the page is told that its stage is full
      // screen and the stage covers the window's content area, as full screen would.
      await p.evaluate(() => {
        const stage = sorvelPage.stage;
        Object.defineProperty(document, 'fullscreenElement', {get: () => stage, configurable: true});
        stage.style.cssText = 'position: fixed; inset: 0; z-index: 10; background: #000';
        document.dispatchEvent(new Event('fullscreenchange'));
      });
    }
    await sleep(2000);
    await p.evaluate(() => (window.sorvelTap.keep = false));
    const size = await p.evaluate(() => {
      const c = document.getElementById('screen');
      return `${c.clientWidth}x${c.clientHeight} (ratio ${window.devicePixelRatio})`;
    });
    const n0 = await p.evaluate(() => window.sorvelTap.count);
    // Firefox's PulseAudio is a child of this process, started for the browser just before it.
    const apart = {};
    if (x) apart.Xvfb = x.pid;
    for (const [pid, k] of tree(process.pid)) if (k === 'pulseaudio') apart.PulseAudio = pid;
    const root = b.browser.process().pid;
    const r = await measure(() => [root], apart);
    const n1 = await p.evaluate(() => window.sorvelTap.count);
    return {...r, size, buffers: n1 - n0};
  } finally {
    await b.close();
    if (x) x.stop();
  }
}

function stats(v, digits = 2) {
  const s = [...v].sort((a, b) => a - b);
  return `min ${s[0].toFixed(digits)}, median ${s[Math.floor((s.length - 1) / 2)].toFixed(digits)}, ` +
         `max ${s[s.length - 1].toFixed(digits)}`;
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvel-cpu-'));
  const repeat = Number(process.env.REPEAT) || 0;
  if (repeat) {
    const demo = fs.readFileSync(path.join(site, 'demo.sorvel'));
    fs.writeFileSync(path.join(work, 'long.sorvel'), Buffer.concat(Array(repeat).fill(demo)));
  }
  const server = await serve({'/': site, '/bench/': __dirname, '/t/': work});
  const results = new Map(cases.map((c) => [c, []]));
  const ratios = new Map(cases.map((c) => [c, []]));
  try {
    console.log(`${runs} rounds of ${seconds} s, cases in turn: ${cases.join(', ')}; ${os.cpus().length} ` +
                `cores, load average ${load()}`);
    for (let i = 1; i <= runs; ++i) {
      let nativeShare = null;
      for (const c of cases) {
        const [name, view, floor] = c.split('-');
        let r;
        try {
          r = name === 'native' ? await native() : await page(server, name, view === 'full', floor);
        } catch (e) {
          console.log(`round ${i}, ${c}: failed: ${e.message}`);
          continue;
        }
        if (name === 'native') nativeShare = r.share;
        results.get(c).push(r);
        if (name !== 'native' && nativeShare) ratios.get(c).push(r.share / nativeShare);
        console.log(`round ${i}, ${c}: ${r.share.toFixed(2)} % of a core` +
                    (nativeShare && name !== 'native' ? ` (${(r.share / nativeShare).toFixed(2)}x the native)` : '') +
                    `; ${r.size}` + (r.buffers !== undefined ? `, ${r.buffers} buffers` : '') +
                    (r.apart ? `; beside it ${r.apart}` : '') + `; load average ${load()}`);
      }
    }
    console.log('summary, % of one core (min, median, max over the rounds):');
    for (const c of cases) {
      const v = results.get(c);
      if (!v.length) continue;
      const q = ratios.get(c);
      console.log(`  ${c.padEnd(16)} ${stats(v.map((r) => r.share))}` +
                  (q.length ? `; against the native of its round ${stats(q)}x` : ''));
    }
    if (process.env.THREADS)
      for (const c of cases) {
        const v = results.get(c);
        if (!v.length) continue;
        console.log(`${c}, last round, busiest threads (% of a core):`);
        for (const [k, s] of v[v.length - 1].threads) console.log(`  ${s.toFixed(2).padStart(6)}  ${k}`);
      }
    console.log(`load average at the end ${load()}`);
  } finally {
    await server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
