// Measures the web player (build-web/), served from 127.0.0.1, as a visitor's machine bears it:
//   - transfer: what a visit transfers, as served and gzipped;
//   - first: the time from the start of page load (?src=demo.sorvel) to the first picture, over
//     fresh browsers;
//   - cpu: the CPU time of the whole browser (every process, from /proc) while the demo plays full
//     screen at 608 x 352 and at 1920 x 1080 in headless Chromium, and idle: median of 3 runs of
//     30 s, in % of one core;
//   - pace: in Chromium and in Firefox, 30 s of the demo: the share of picture arrivals on the
//     page within 80 +- 8 ms of the one before, and the sound lag: from the arrival of a frame's
//     picture to the moment its sound is heard; 160 ms when the two-frame lead is kept. When a
//     buffer is heard: its start on the audio clock, put on the page's clock by the output
//     position's largest lead over the page's clock within a second (the output timestamp read
//     every few milliseconds: each reading is a lower bound, the one just after a rendered block
//     exact; Firefox's timestamp moves its position only once a block);
//   - lighthouse: Lighthouse 12 on the idle page, mobile (performance, accessibility, best
//     practices) and desktop (performance), median of 5 runs each; beside the mobile runs, in
//     alternation, a one-line page's, which shows what the machine's load costs any page.
//   node bench/web_measure.js [BUILD_WEB]
// SORVEL_MEASURE=transfer|first|cpu|pace|lighthouse runs that part alone. The machine's load is
// printed first: figures of CPU and pace mean little on a loaded machine. Needs the browser
// tests' npm packages (scripts/install-deps.sh test).
'use strict';
const {execFile} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const util = require('util');
const zlib = require('zlib');
const {serve} = require('../support/serve');
const {launch, openPage, browserCpu} = require('../support/browser');
const {openFullScreen} = require('./web_full');

const site = path.resolve(process.argv[2] || 'build-web');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const execFileAsync = util.promisify(execFile);
const frameMs = 80;

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor((v.length - 1) / 2)];
}

function stats(values, digits = 1) {
  const v = [...values].sort((a, b) => a - b);
  const f = (x) => x.toFixed(digits);
  return `min ${f(v[0])}, median ${f(median(v))}, max ${f(v[v.length - 1])}`;
}

// The value at quantile q of sorted values.
const quantile = (v, q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];

function load() {
  return `load average ${os.loadavg().map((l) => l.toFixed(2)).join(', ')} on ${os.cpus().length} ` +
         'cores';
}

async function transfer(server) {
  const {browser, close} = await launch();
  try {
    const page = await openPage(browser, server.url + '?src=demo.sorvel');
    await page.waitForFunction(() => window.sorvelTap.count > 3, {timeout: 60000});
  } finally {
    await close();
  }
  let raw = 0, gz = 0;
  for (const [name, bytes] of server.sent) {
    const file = path.join(site, name === '/' ? 'index.html' : name);
    const packed = zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
    console.log(`  ${name}: ${bytes} bytes served, ${packed} gzipped`);
    if (!name.endsWith('.sorvel')) {
      raw += bytes;
      gz += packed;
    }
  }
  console.log(`page, scripts and wasm: ${raw} bytes, ${gz} gzipped (the demo stream aside)`);
}

// From the start of the page's navigation: the first paint of the player (its empty picture) and
// the first picture of the stream (the third paint).
async function firstPicture(server, runs) {
  const times = [], paints = [];
  for (let i = 0; i < runs; ++i) {
    const {browser, close} = await launch();
    try {
      const page = await openPage(browser, server.url + '?src=demo.sorvel');
      await page.waitForFunction(
        () => performance.getEntriesByName('sorvel-first-picture').length > 0, {timeout: 60000});
      const t = await page.evaluate(() => ['sorvel-first-paint', 'sorvel-first-picture'].map(
        (name) => performance.getEntriesByName(name)[0].startTime));
      paints.push(t[0]);
      times.push(t[1]);
    } finally {
      await close();
    }
  }
  console.log(`load to first paint (ms, ${runs} fresh browsers): ${stats(paints)}`);
  console.log(`load to first picture of the stream (ms): ${stats(times)}`);
}

// CPU of the browser over seconds of playing (or idle) with the page full screen at width x
// height: % of one core.
async function cpu(server, width, height, playing, seconds) {
  // The headless screen of that size, which full screen fills.
  const {browser, page, close} = await openFullScreen(server, width, height, playing);
  try {
    const size = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return `${c.clientWidth}x${c.clientHeight}`;
    });
    const c0 = browserCpu(browser), t0 = Date.now();
    const n0 = await page.evaluate(() => window.sorvelTap.count);
    await sleep(seconds * 1000);
    const c1 = browserCpu(browser), t1 = Date.now();
    const n1 = await page.evaluate(() => window.sorvelTap.count);
    return {share: (100 * (c1 - c0)) / ((t1 - t0) / 1000), size, buffers: n1 - n0};
  } finally {
    await close();
  }
}

async function cpuTable(server) {
  const seconds = 30, runs = 3;
  for (const [w, h, playing] of [[608, 352, true], [1920, 1080, true], [608, 352, false]]) {
    const shares = [];
    let last;
    for (let i = 0; i < runs; ++i) {
      last = await cpu(server, w, h, playing, seconds);
      shares.push(last.share);
    }
    console.log(`CPU, ${playing ? 'playing' : 'idle'}, full screen ${w}x${h} (canvas ${last.size}, ` +
                `${runs} runs of ${seconds} s, % of one core): ${stats(shares)}` +
                (playing ? `; ${last.buffers} buffers in the last` : '') + `; ${load()}`);
  }
}

// Installed in the page before the demo starts: the arrival of every picture (the worker's
// 'frame' message) and, for every buffer handed to Web Audio, when its start will be heard, on
// the page's clock.
function recordPace() {
  const r = {frames: [], starts: [], leads: []};
  window.sorvelPace = r;
  setInterval(() => {
    const c = sorvelSound.context;
    if (c && c.state === 'running') {
      const now = performance.now();
      r.leads.push([now, c.getOutputTimestamp().contextTime - now / 1000]);
    }
  }, 2);
  const from = sorvelPage.fromWorker.bind(sorvelPage);
  sorvelPage.fromWorker = (worker, m) => {
    if (m.type === 'frame' && worker === sorvelPage.worker) r.frames.push(performance.now());
    from(worker, m);
  };
  const play = sorvelSound.play.bind(sorvelSound);
  sorvelSound.play = (samples) => {
    const end = play(samples);
    r.starts.push([performance.now(), end - samples.length / sorvelSound.rate]);
    return end;
  };
}

// One run of seconds of the demo in a browser: the intervals between picture arrivals and the lag
// of each frame's sound behind its picture. The first paint is the player's empty picture and the
// second the framebuffer before anything is rendered: paint n + 3 shows frame n, whose sound is
// buffer n.
async function paceRun(server, browserName, seconds) {
  const {browser, close} = await launch({browser: browserName});
  try {
    const page = await openPage(browser, server.url);
    await page.evaluate(recordPace);
    await page.click('#demo');
    await page.waitForFunction(() => window.sorvelPace.frames.length > 25, {timeout: 60000});
    const from = await page.evaluate(() => window.sorvelPace.frames.length);
    await sleep(seconds * 1000);
    const r = await page.evaluate(() => window.sorvelPace);
    const frames = r.frames.slice(from - 1);
    const intervals = frames.slice(1).map((t, i) => t - frames[i]);
    // When buffer n is heard, on the page's clock.
    const heard = (n) => {
      const [at, start] = r.starts[n];
      let lead = -Infinity;
      for (const [t, l] of r.leads)
        if (Math.abs(t - at) <= 1000) lead = Math.max(lead, l);
      return (start - lead) * 1000;
    };
    const lags = [];
    for (let n = from - 3; n + 3 <= r.frames.length && n < r.starts.length; ++n)
      lags.push(heard(n) - r.frames[n + 2]);
    return {intervals, lags};
  } finally {
    await close();
  }
}

async function pace(server) {
  const seconds = 30, runs = 3;
  for (const name of ['chromium', 'firefox']) {
    const shares = [], lagMedians = [];
    let intervals = [], lags = [];
    for (let i = 0; i < runs; ++i) {
      const r = await paceRun(server, name, seconds);
      const within = r.intervals.filter((d) => Math.abs(d - frameMs) <= 8).length;
      shares.push((100 * within) / r.intervals.length);
      lagMedians.push(median(r.lags));
      intervals = intervals.concat(r.intervals);
      lags = lags.concat(r.lags);
    }
    const iv = intervals.sort((a, b) => a - b), lv = lags.sort((a, b) => a - b);
    const q = (v, p) => quantile(v, p).toFixed(1);
    console.log(`pace, ${name} (${runs} runs of ${seconds} s): pictures within 80 +- 8 ms ` +
                `${stats(shares)} %; all ${iv.length} intervals: min ${q(iv, 0)}, 1 % ` +
                `${q(iv, 0.01)}, median ${q(iv, 0.5)}, 99 % ${q(iv, 0.99)}, max ` +
                `${q(iv, 1)} ms; ${load()}`);
    console.log(`sound lag, ${name} (ms): median of the runs ${stats(lagMedians)}; all ` +
                `${lv.length} frames: min ${q(lv, 0)}, 5 % ${q(lv, 0.05)}, median ${q(lv, 0.5)}, ` +
                `95 % ${q(lv, 0.95)}, max ${q(lv, 1)}`);
  }
}

// Lighthouse's command line on the system's Chromium: the scores of one run, in %. Run without
// blocking this process, whose event loop serves the page.
async function lighthouseRun(url, desktop) {
  const cli = require.resolve('lighthouse/cli/index.js', {paths: [path.join(__dirname, '../support')]});
  const {stdout: out} = await execFileAsync(process.execPath, [
    cli, url, '--output=json', '--output-path=stdout', '--quiet',
    '--only-categories=performance,accessibility,best-practices',
    '--chrome-flags=--headless=new --no-sandbox --disable-gpu',
    ...(desktop ? ['--preset=desktop'] : []),
  ], {env: {...process.env, CHROME_PATH: process.env.SORVEL_CHROMIUM || '/usr/bin/chromium'},
      maxBuffer: 64 << 20, encoding: 'utf8'});
  const report = JSON.parse(out);
  if (report.runtimeError) return {error: report.runtimeError.code};
  const score = (c) => Math.round(report.categories[c].score * 100);
  return {performance: score('performance'), accessibility: score('accessibility'),
          practices: score('best-practices'),
          blocking: report.audits['total-blocking-time'].numericValue,
          paint: report.audits['first-contentful-paint'].numericValue};
}

// Mobile and desktop, and for scale a one-line page under the same conditions: on a loaded
// machine the simulated mobile blocking time of any page grows (Lighthouse slows the measured
// main-thread work down fourfold). The runs of the page and of the one-line page alternate.
async function lighthouse(server) {
  const runs = 5;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvel-lighthouse-'));
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><html lang="en"><head>' +
    '<meta name="viewport" content="width=device-width"><title>one line</title></head>' +
    '<body><p>One line.</p></body></html>\n');
  const line = await serve({'/': dir});
  try {
    for (const desktop of [false, true]) {
      const r = [], ref = [], errors = [];
      for (let i = 0; i < runs; ++i) {
        for (const [url, into] of [[server.url, r], [line.url, desktop ? null : ref]]) {
          if (!into) continue;
          const x = await lighthouseRun(url, desktop);
          if (x.error) errors.push(`${url === server.url ? 'page' : 'one-line page'}: ${x.error}`);
          else into.push(x);
        }
      }
      if (errors.length) console.log(`Lighthouse runs that failed: ${errors.join(', ')}`);
      for (const [what, v] of [['', r], ['; a one-line page', ref]]) {
        if (!v.length) continue;
        const m = (k) => median(v.map((x) => x[k]));
        console.log(`Lighthouse 12, ${desktop ? 'desktop' : 'mobile'}${what} (median of ${v.length}): ` +
                    `performance ${m('performance')} (${stats(v.map((x) => x.performance), 0)}), ` +
                    `accessibility ${m('accessibility')}, best practices ${m('practices')}; total ` +
                    `blocking time ${m('blocking').toFixed(0)} ms, first contentful paint ` +
                    `${m('paint').toFixed(0)} ms; ${load()}`);
      }
    }
  } finally {
    await line.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

(async () => {
  const server = await serve({'/': site});
  try {
    const only = process.env.SORVEL_MEASURE;
    console.log(`${site}: ${load()}`);
    if (!only || only === 'transfer') await transfer(server);
    if (!only || only === 'first') await firstPicture(server, 5);
    if (!only || only === 'cpu') await cpuTable(server);
    if (!only || only === 'pace') await pace(server);
    if (!only || only === 'lighthouse') await lighthouse(server);
  } finally {
    await server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
