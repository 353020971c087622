// Headless Chromium or Firefox for the web player's tests and measurements: the system's browser
// with a fresh profile, no network beyond this machine, and sound allowed without a gesture.
// Chromium is driven over its DevTools protocol, Firefox over WebDriver BiDi, with a sound server
// of its own (Firefox plays through PulseAudio; without one its sound never runs). Pages get a tap
// on Web Audio that records every buffer the page starts (its samples as unsigned 8-bit and its
// start time), so that what the page hands to Web Audio can be checked.
'use strict';
const {spawn, spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const chromium = process.env.SORVEL_CHROMIUM || '/usr/bin/chromium';
const firefox = process.env.SORVEL_FIREFOX || '/usr/bin/firefox-esr';
// The browser that launch() starts unless told: SORVEL_BROWSER, chromium or firefox.
const browserName = process.env.SORVEL_BROWSER || 'chromium';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A PulseAudio of its own, reached only through a socket in dir, playing into a null sink.
// Resolves to {server, stop} once it answers.
async function startPulse(dir) {
  const script = path.join(dir, 'pulse.pa'), socket = path.join(dir, 'pulse.sock');
  fs.writeFileSync(script, 'load-module module-null-sink sink_name=sorvel\n' +
    `load-module module-native-protocol-unix socket=${socket} auth-anonymous=1\n` +
    'set-default-sink sorvel\n');
  const env = {...process.env, HOME: dir, XDG_CONFIG_HOME: dir, XDG_RUNTIME_DIR: dir};
  const log = fs.openSync(path.join(dir, 'pulse.log'), 'a');
  const pulse = spawn('pulseaudio', ['-n', '-F', script, '--daemonize=no', '--exit-idle-time=-1',
                                     '--disallow-exit', '--system=false', '--use-pid-file=no',
                                     '--log-target=stderr'],
                      {env, stdio: ['ignore', log, log]});
  fs.closeSync(log);
  const server = `unix:${socket}`;
  const stop = () => {
    if (pulse.exitCode === null) pulse.kill('SIGKILL');
  };
  for (const end = Date.now() + 30000; Date.now() < end;) {
    if (pulse.exitCode !== null) break;
    if (spawnSync('pactl', ['info'], {env: {...env, PULSE_SERVER: server}}).status === 0)
      return {server, stop};
    await sleep(100);
  }
  stop();
  throw new Error(`the sound server did not start: ${fs.readFileSync(path.join(dir, 'pulse.log'))}`);
}

// Firefox with the autoplay preferences that match Chromium's flags, its own sound server (or the
// one options.pulse names) and a home of its own (so that it runs as root too).
async function launchFirefox(profile, options, width, height) {
  const pulse = options.pulse ? {server: options.pulse, stop: () => {}} : await startPulse(profile);
  const home = path.join(profile, 'home');
  fs.mkdirSync(home);
  try {
    const browser = await puppeteer.launch({
      browser: 'firefox',
      dumpio: Boolean(process.env.SORVEL_DUMPIO),
      executablePath: firefox,
      headless: options.headless !== false,
      userDataDir: path.join(profile, 'firefox'),
      defaultViewport: null,
      protocolTimeout: 120000,
      timeout: 120000, // the start: 5 to 20 s on a loaded machine, against puppeteer's 30 s
      args: [`--width=${width}`, `--height=${height}`],
      env: {...process.env, HOME: home, PULSE_SERVER: pulse.server},
      extraPrefsFirefox: {
        // Sound without a gesture (0), or only after one (1), as with Chromium's autoplay policy.
        'media.autoplay.default': options.gesture ? 1 : 0,
        'media.autoplay.block-webaudio': Boolean(options.gesture),
        'media.autoplay.blocking_policy': 0,
        // No network beyond this machine, nothing shown at the first start.
        'network.captive-portal-service.enabled': false,
        'browser.shell.checkDefaultBrowser': false,
        // No slow-script prompt: on this shared machine under a load of 10 to 15 Firefox timed a
        // worker message handler of the page out after 10 s of wall time ("Script terminated by
        // timeout"), and the page answered the driver no more (every later evaluation timed out).
        'dom.max_script_run_time': 0,
        'dom.max_chrome_script_run_time': 0,
        ...(options.prefs || {}),
      },
    });
    return {browser, stop: pulse.stop};
  } catch (e) {
    pulse.stop();
    throw e;
  }
}

// options: width, height (the window), gesture (sound only after a click), browser (chromium or
// firefox; SORVEL_BROWSER by default), args (more Chromium flags), prefs (more Firefox
// preferences), headless (false: Firefox in a window, on DISPLAY), pulse (Firefox: the PulseAudio
// server to play through, PULSE_SERVER's form, instead of a server of its own). Resolves to
// {browser, close, name}.
async function launch(options = {}) {
  const name = options.browser || browserName;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `sorvel-${name}-`));
  const width = options.width || 800, height = options.height || 600;
  if (name === 'firefox') {
    let f;
    try {
      f = await launchFirefox(profile, options, width, height);
    } catch (e) {
      fs.rmSync(profile, {recursive: true, force: true});
      throw e;
    }
    const close = async () => {
      await f.browser.close().catch(() => {});
      f.stop();
      fs.rmSync(profile, {recursive: true, force: true});
    };
    return {browser: f.browser, close, name};
  }
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true, // the new headless mode
    userDataDir: profile,
    defaultViewport: null,
    // As a visitor's browser: a hidden page's timers are slowed down and its renderer gets less.
    ignoreDefaultArgs: ['--disable-background-timer-throttling',
                        '--disable-backgrounding-occluded-windows',
                        '--disable-renderer-backgrounding'],
    protocolTimeout: 120000,
    args: [
      '--no-sandbox',
      `--window-size=${width},${height}`,
      // Sound without a gesture, unless a test plays the visitor who has not clicked yet.
      `--autoplay-policy=${options.gesture ? 'document-user-activation-required'
                                            : 'no-user-gesture-required'}`,
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-default-apps',
      '--disable-extensions',
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-quic',
      '--metrics-recording-only',
      '--disable-domain-reliability',
      '--disable-breakpad',
      ...(options.args || []),
    ],
  });
  const close = async () => {
    await browser.close().catch(() => {});
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {browser, close, name};
}

// Installed in every page before its own scripts run.
// count: every buffer started; buffers, starts: each one's samples and start time, kept while keep
// is true (a long run that only counts sets it false, so that the tap does not fill the heap).
function tapAudio() {
  const tap = {count: 0, keep: true, buffers: [], starts: []};
  window.sorvelTap = tap;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    ++tap.count;
    if (!tap.keep) return start.call(this, when, ...rest);
    const data = this.buffer.getChannelData(0);
    const bytes = new Uint8Array(data.length);
    for (let i = 0; i < data.length; ++i) bytes[i] = Math.round(data[i] * 128 + 128);
    tap.buffers.push(bytes);
    tap.starts.push(when);
    return start.call(this, when, ...rest);
  };
}

// before: a function run in the page before its own scripts, after the tap.
async function openPage(browser, url, before) {
  const page = (await browser.pages())[0] || (await browser.newPage());
  page.on('console', (m) => {
    if (process.env.SORVEL_WEB_VERBOSE) console.log('page:', m.text());
  });
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.evaluateOnNewDocument(tapAudio);
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url, {waitUntil: 'load'});
  return page;
}

// The canvas at 1:1 as RGBA bytes.
async function canvasRgba(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const copy = new OffscreenCanvas(c.width, c.height);
    const ctx = copy.getContext('2d');
    ctx.drawImage(c, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode(...d.subarray(i, i + 8192));
    return {w: c.width, h: c.height, data: btoa(s)};
  });
  return {width: b64.w, height: b64.h, rgba: Buffer.from(b64.data, 'base64')};
}

// Writes RGBA as an X window dump (version 7, 24-bit TrueColor ZPixmap, 32 bits a pixel, most
// significant byte first), the form the screenshot checker reads.
function writeXwd(file, image) {
  const {width, height, rgba} = image;
  const name = Buffer.from('canvas\0');
  const header = Buffer.alloc(100);
  const fields = [100 + name.length, 7, 2, 24, width, height, 0, 1, 32, 1, 32, 32, width * 4, 4,
                  0xff0000, 0xff00, 0xff, 8, 256, 0, width, height, 0, 0, 0];
  fields.forEach((v, i) => header.writeUInt32BE(v, i * 4));
  const pixels = Buffer.alloc(width * height * 4);
  for (let i = 0; i < rgba.length; i += 4)
    pixels.writeUInt32BE(((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0, i);
  fs.writeFileSync(file, Buffer.concat([header, name, pixels]));
}

// The processor time, in seconds, that the browser's processes (the one launched and every process
// under it) have used so far, read from /proc; null where there is no /proc.
function browserCpu(browser) {
  const top = browser.process() && browser.process().pid;
  let entries;
  try {
    entries = fs.readdirSync('/proc').filter((e) => /^[0-9]+$/.test(e));
  } catch (e) {
    return null;
  }
  const parent = new Map(), ticks = new Map();
  for (const pid of entries) {
    try {
      // The command name, in parentheses, may hold spaces: the fields are counted after it.
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(f[1]));
      ticks.set(Number(pid), Number(f[11]) + Number(f[12])); // utime, stime
    } catch (e) {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = pid, depth = 0; p > 1 && depth < 64; p = parent.get(p), ++depth)
      if (p === top) return true;
    return false;
  };
  let sum = 0;
  for (const [pid, t] of ticks) if (ours(pid)) sum += t;
  return sum / 100; // USER_HZ, 100 on Linux
}

module.exports = {launch, openPage, canvasRgba, writeXwd, browserName, browserCpu};
