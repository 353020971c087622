// Measures the web player (build-web/) in headless Chromium, served from 127.0.0.1:
//   - the time from the start of page load (?src=demo.sorvel) to the first picture on the page,
//     over fresh browsers;
//   - the CPU time of all the browser's processes while the demo plays full screen at 608 x 352
//     and at 1920 x 1080, against the same page idle at the same size;
//   - what a visit transfers, as served and gzipped.
//   node bench/web_measure.js [BUILD_WEB] [RUNS]
// Needs the browser tests' npm packages (scripts/install-deps.sh test).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {serve} = require('../support/serve');
const {launch, openPage} = require('../support/browser');

const site = path.resolve(process.argv[2] || 'build-web');
const runs = Number(process.argv[3] || 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return `min ${v[0].toFixed(1)}, median ${at(0.5).toFixed(1)}, max ${v[v.length - 1].toFixed(1)}`;
}

// CPU seconds (user + system) of a process and all its descendants, from /proc.
function treeCpu(root) {
  const parent = new Map(), ticks = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
    } catch (e) {
      continue;
    }
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(d), Number(f[1]));
    ticks.set(Number(d), Number(f[11]) + Number(f[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) || 0)
      if (p === root) {
        total += t;
        break;
      }
  }
  return total / 100; // USER_HZ
}

// From the start of the page's navigation: the first paint of the player (its empty picture) and
// the first picture of the stream (the third paint).
async function firstPicture(server) {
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

// CPU of the browser over seconds of playing (or idle) with the canvas full screen at width x height.
async function cpu(server, width, height, playing, seconds) {
  // The headless screen of that size, which full screen fills.
  const {browser, close} = await launch({width, height, args: [`--screen-info={${width}x${height}}`]});
  try {
    const page = await openPage(browser, server.url);
    if (playing) {
      await page.click('#demo');
      await page.waitForFunction(() => window.sorvelTap.count > 25, {timeout: 60000});
    }
    await page.click('#full');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 60000});
    await sleep(2000);
    await page.evaluate(() => (window.sorvelTap.keep = false));
    const size = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return `${c.clientWidth}x${c.clientHeight}`;
    });
    const pid = browser.process().pid;
    const c0 = treeCpu(pid), t0 = Date.now();
    const n0 = await page.evaluate(() => window.sorvelTap.count);
    await sleep(seconds * 1000);
    const c1 = treeCpu(pid), t1 = Date.now();
    const n1 = await page.evaluate(() => window.sorvelTap.count);
    return {share: (100 * (c1 - c0)) / ((t1 - t0) / 1000), size, buffers: n1 - n0};
  } finally {
    await close();
  }
}

async function cpuTable(server) {
  const seconds = 20;
  for (const [w, h] of [[608, 352], [1920, 1080]]) {
    for (const playing of [false, true]) {
      const shares = [];
      let last;
      for (let i = 0; i < Math.max(1, Math.min(runs, 3)); ++i) {
        last = await cpu(server, w, h, playing, seconds);
        shares.push(last.share);
      }
      console.log(`CPU, ${playing ? 'playing' : 'idle   '} full screen ${w}x${h} (canvas ` +
                  `${last.size}, ${seconds} s, % of one core): ${stats(shares)}` +
                  (playing ? `; ${last.buffers} buffers` : ''));
    }
  }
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

(async () => {
  const server = await serve({'/': site});
  try {
    const only = process.env.SORVEL_MEASURE; // transfer, first or cpu: that part alone
    if (!only || only === 'transfer') await transfer(server);
    if (!only || only === 'first') await firstPicture(server);
    if (!only || only === 'cpu') await cpuTable(server);
  } finally {
    await server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
