// Where the web player's CPU goes: the CPU time of every thread of headless Chromium (from
// /proc/PID/task/*/stat) while the demo plays full screen (or the page idles), summed by process
// type and thread name, in % of one core; the total is the whole browser's, as bench-web counts
// it. A tool for finding what to cut, beside bench/web_measure.js.
//   [W=608 H=352] [SECS=20] [IDLE=1] node bench/web_threads.js [BUILD_WEB]
// A thread that ends during the run is left out of the total.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve} = require('../support/serve');
const {openFullScreen} = require('./web_full');

const site = path.resolve(process.argv[2] || 'build-web');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A process's kind: Chromium's --type (with the utility's sub-type), else its program's name.
function kindOf(cmdline) {
  const type = /--type=([a-z-]+)/.exec(cmdline);
  const sub = /--utility-sub-type=([a-zA-Z.]+)/.exec(cmdline);
  if (!type) return path.basename(cmdline.split('\0')[0]);
  return sub ? `${type[1]}:${sub[1]}` : type[1];
}

// CPU ticks of every thread of root and its descendants: Map of pid/tid -> {kind, name, ticks}.
function threads(root) {
  const parent = new Map(), kind = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      kind.set(Number(d), kindOf(fs.readFileSync(`/proc/${d}/cmdline`, 'utf8')));
    } catch (e) {
      // gone meanwhile
    }
  }
  const out = new Map();
  for (const [pid, k] of kind) {
    let p = pid;
    while (p > 1 && p !== root) p = parent.get(p) || 0;
    if (p !== root) continue;
    try {
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        out.set(`${pid}/${tid}`, {kind: k, name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
                                  ticks: Number(f[11]) + Number(f[12])});
      }
    } catch (e) {
      // gone meanwhile
    }
  }
  return out;
}

(async () => {
  const width = Number(process.env.W) || 608, height = Number(process.env.H) || 352;
  const seconds = Number(process.env.SECS) || 20;
  const server = await serve({'/': site});
  const {browser, close} = await openFullScreen(server, width, height, !process.env.IDLE);
  try {
    const pid = browser.process().pid;
    const before = threads(pid), t0 = Date.now();
    await sleep(seconds * 1000);
    const after = threads(pid), s = (Date.now() - t0) / 1000;
    const per = new Map();
    let total = 0;
    for (const [id, t] of after) {
      const d = t.ticks - (before.has(id) ? before.get(id).ticks : 0);
      const key = `${t.kind} | ${t.name}`;
      per.set(key, (per.get(key) || 0) + d);
      total += d;
    }
    // Ticks are hundredths of a second (USER_HZ): ticks a second is % of a core.
    console.log(`whole browser ${(total / s).toFixed(1)} % of a core, ${process.env.IDLE ? 'idle' : 'playing'}, ` +
                `full screen ${width}x${height}, ${s.toFixed(0)} s; load average ` +
                `${os.loadavg().map((l) => l.toFixed(2)).join(', ')}`);
    for (const [key, d] of [...per].sort((a, b) => b[1] - a[1]))
      if (d > 0) console.log(`  ${(d / s).toFixed(1).padStart(5)}  ${key}`);
  } finally {
    await close();
    await server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
