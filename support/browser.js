// Headless Chromium for the web player's tests and measurements: the system's browser with a
// fresh profile, no network beyond this machine, and sound allowed without a gesture. Pages get a
// tap on Web Audio that records every buffer the page starts (its samples as unsigned 8-bit and
// its start time) and the audio clock, so that what the page hands to Web Audio can be checked.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const chromium = process.env.SORVEL_CHROMIUM || '/usr/bin/chromium';

async function launch(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvel-chromium-'));
  const width = options.width || 800, height = options.height || 600;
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
  return {browser, close};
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

module.exports = {launch, openPage, canvasRgba, writeXwd};
