// End-to-end tests of the web player (build-web/) in headless Chromium, served by a static server
// on 127.0.0.1 that this process starts. What the page hands to Web Audio is read through the
// tap that browser.js installs; pictures are read back from the canvas at 1:1 and compared with
// the reference renderer by the host helpers.
//   node web_test.js CASE
// Environment: SORVEL_WEB_SITE (the build-web folder), SORVEL_TITLE (the window title); the host
// helpers SORVEL_WAVE_PROBE, SORVEL_E2E_SAMPLES, SORVEL_E2E_SHOT, SORVEL_WEB_FRAMES. Exit 0
// passed, 1 failed, 77 skipped (no web build: make web).
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve} = require('../../support/serve');
const {launch, openPage, canvasRgba, writeXwd} = require('../../support/browser');

const env = process.env;
const site = env.SORVEL_WEB_SITE;
const title = env.SORVEL_TITLE; // the window title, given by CMake
const frameBytes = 5658, bufferBytes = 640;
const limit = 60000; // the longest wait for anything the page should do within a second or two
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvel-web-'));

function run(tool, args) {
  return execFileSync(tool, args, {encoding: 'utf8'});
}

// The sound of one pass of the play loop over a stream, as the desktop helper works it out.
function pass(stream) {
  const out = path.join(work, path.basename(stream) + '.pass');
  run(env.SORVEL_E2E_SAMPLES, [stream, out]);
  return fs.readFileSync(out);
}

// Serves the site at / and the work folder at /t/, opens the page at query in a fresh browser,
// runs body(page, server), and closes everything.
async function withPage(query, body, options = {}) {
  const server = await serve({'/': site, '/t/': work});
  const {browser, close} = await launch(options);
  try {
    const page = await openPage(browser, server.url + query, options.before);
    return await body(page, server, browser);
  } finally {
    await close();
    await server.close();
  }
}

async function waitFor(page, what, fn, arg) {
  try {
    await page.waitForFunction(fn, {timeout: limit, polling: 50}, arg);
  } catch (e) {
    const state = await page.evaluate(() => ({
      messages: document.getElementById('messages').textContent,
      buffers: window.sorvelTap.count,
      frames: sorvelPage.frames,
      sound: sorvelSound.context && sorvelSound.context.state,
      activated: navigator.userActivation.hasBeenActive,
    })).catch(() => ({}));
    throw new Error(`timed out waiting for ${what} (${JSON.stringify(state)})`);
  }
}

// Waits for expression to be true without a user gesture: the page's own evaluate calls count as
// one, which would let the page start sound as if the visitor had clicked.
async function waitQuiet(page, what, expression) {
  const session = await page.createCDPSession();
  try {
    for (const end = Date.now() + limit; Date.now() < end;) {
      const r = await session.send('Runtime.evaluate',
                                   {expression, returnByValue: true, userGesture: false});
      if (r.result.value === true) return;
      await new Promise((done) => setTimeout(done, 50));
    }
  } finally {
    await session.detach();
  }
  throw new Error(`timed out waiting for ${what}`);
}

const buffersAtLeast = (page, n) =>
  waitFor(page, `${n} sound buffers`, (n) => window.sorvelTap.count >= n, n);

// Every buffer handed to Web Audio so far, from the first, as Buffers, with their start times.
async function tapped(page) {
  const t = await page.evaluate(() => ({
    buffers: window.sorvelTap.buffers.map((b) => btoa(String.fromCharCode(...b))),
    starts: window.sorvelTap.starts,
  }));
  return {buffers: t.buffers.map((b) => Buffer.from(b, 'base64')), starts: t.starts};
}

// The buffers must be the pass played over and over from its start, each started where the one
// before ends or later (a late one leaves a gap, never an overlap).
function checkSound(name, got, want) {
  const passes = want.length / bufferBytes;
  got.buffers.forEach((b, i) => {
    const at = (i % passes) * bufferBytes;
    const expected = want.subarray(at, at + bufferBytes);
    if (!b.equals(expected)) {
      const k = b.findIndex((v, j) => v !== expected[j]);
      throw new Error(`${name}: buffer ${i} (turn ${i % passes} of the pass) differs at sample ` +
                      `${k}: ${b[k]}, want ${expected[k]}`);
    }
  });
  let gaps = 0;
  for (let i = 1; i < got.starts.length; ++i) {
    const step = got.starts[i] - got.starts[i - 1];
    if (step < bufferBytes / 8000 - 1e-6)
      throw new Error(`${name}: buffer ${i} starts ${step} s after the one before: they overlap`);
    if (step > bufferBytes / 8000 + 1e-6) ++gaps;
  }
  console.log(`ok: ${name}: ${got.buffers.length} buffers (${passes} a pass) in play order, ` +
              `${gaps} late starts`);
}

// The canvas at 1:1 must be the first frame of stream as the reference renderer draws it.
async function checkPicture(name, page, stream) {
  const shot = path.join(work, 'shot.xwd');
  const image = await canvasRgba(page);
  if (image.width !== 608 || image.height !== 352)
    throw new Error(`${name}: the canvas is ${image.width}x${image.height}, want 608x352`);
  writeXwd(shot, image);
  try {
    run(env.SORVEL_E2E_SHOT, [shot, stream, '0', '0', '608', '352']);
  } catch (e) {
    throw new Error(`${name}: the canvas differs from the reference picture:\n${e.stdout}`);
  }
  console.log(`ok: ${name}: the canvas is the reference picture, pixel for pixel`);
}

const cases = {
  // A one-frame stream of random picture bytes: from the third picture on, the canvas shows it.
  async picture() {
    const stream = path.join(work, 'one.sorvel');
    run(env.SORVEL_WEB_FRAMES, ['random', stream]);
    await withPage('?src=t/one.sorvel', async (page) => {
      await waitFor(page, 'four pictures', () => sorvelPage.frames >= 4);
      await checkPicture('random frame', page, stream);
      const t = await page.title();
      if (t !== title) throw new Error(`page title "${t}", want "${title}"`);
      console.log('ok: the page title is the window title');
      // The button and a double click on the picture each make the picture full screen.
      for (const [way, act] of [['button', () => page.click('#full')],
                                ['double click', () => page.click('#screen', {count: 2})]]) {
        await act();
        await waitFor(page, `full screen by the ${way}`, () =>
          document.fullscreenElement === document.getElementById('screen'));
        await page.evaluate(() => document.exitFullscreen());
        await waitFor(page, 'the end of full screen', () => document.fullscreenElement === null);
      }
      console.log('ok: full screen by the button and by a double click');
      await checkPicture('random frame after full screen', page, stream);
    });
  },

  // Streams whose frames all sound different: whole frames (the last one heard twice), a short
  // last frame (completed by the bytes of the frame before), a single frame.
  async sound() {
    for (const [name, frames, extra] of [['seven whole frames', 7, 0],
                                         ['seven frames and a short eighth', 7, 3000],
                                         ['one frame', 1, 0]]) {
      const stream = path.join(work, 'probe.sorvel');
      run(env.SORVEL_WAVE_PROBE, ['make', stream, String(frames), String(extra)]);
      const want = pass(stream);
      await withPage('?src=t/probe.sorvel', async (page) => {
        await buffersAtLeast(page, (want.length / bufferBytes) * 3 + 2);
        checkSound(name, await tapped(page), want);
      });
    }
  },

  // Over 10 s of wall time, after the first 2 s: the audio clock moves 10 s +- 2 % and the loop
  // hands over 125 +- 3 buffers; then the same with the page hidden, where the browser slows the
  // page's timers down but the sound must go on.
  async pace() {
    await withPage('?src=demo.sorvel', async (page, server, browser) => {
      await buffersAtLeast(page, 25);
      const measure = () => page.evaluate(async () => {
        const c = sorvelSound.context, tap = window.sorvelTap;
        const w0 = performance.now(), a0 = c.currentTime, n0 = tap.count;
        await new Promise((r) => setTimeout(r, 10000));
        return {wall: (performance.now() - w0) / 1000, audio: c.currentTime - a0,
                buffers: tap.count - n0, hidden: document.hidden};
      });
      const check = (what, m) => {
        const want = m.wall * 12.5;
        console.log(`${what}: wall ${m.wall.toFixed(3)} s, audio clock ${m.audio.toFixed(3)} s, ` +
                    `${m.buffers} buffers (want ${want.toFixed(1)} +- 3)`);
        if (Math.abs(m.audio - m.wall) > 0.02 * m.wall)
          throw new Error(`${what}: the audio clock is off by more than 2 %`);
        if (Math.abs(m.buffers - want) > 3) throw new Error(`${what}: the pace is off`);
      };
      check('shown', await measure());
      // Another tab in front hides this one.
      const other = await browser.newPage();
      await other.bringToFront();
      await waitFor(page, 'the page hidden', () => document.hidden);
      const m = await measure();
      if (!m.hidden) throw new Error('the page was shown again during the measurement');
      check('hidden', m);
      await other.close();
    });
  },

  // Escape ends playback: the page says so, the sound stops, and "Play again" plays it again.
  async escape() {
    await withPage('?src=demo.sorvel', async (page) => {
      await buffersAtLeast(page, 5);
      await page.keyboard.press('Escape');
      await waitFor(page, 'the end', () =>
        document.getElementById('messages').textContent.includes('Playback ended.') &&
        !document.getElementById('again').hidden);
      const before = await page.evaluate(() => window.sorvelTap.count);
      const playing = await page.evaluate(() => sorvelSound.sources.size);
      if (playing !== 0) throw new Error(`${playing} buffers still scheduled after the end`);
      await new Promise((r) => setTimeout(r, 500));
      const after = await page.evaluate(() => window.sorvelTap.count);
      if (after !== before) throw new Error('sound handed over after the end');
      console.log('ok: Escape ends playback and the sound');
      await page.click('#again');
      await buffersAtLeast(page, after + 5);
      console.log('ok: played again');
    });
  },

  // An empty stream plays a blank picture and silence.
  async empty() {
    fs.writeFileSync(path.join(work, 'empty.sorvel'), '');
    const blank = path.join(work, 'blank.sorvel');
    run(env.SORVEL_WEB_FRAMES, ['blank', blank]);
    await withPage('?src=t/empty.sorvel', async (page) => {
      await buffersAtLeast(page, 10);
      await waitFor(page, 'four pictures', () => sorvelPage.frames >= 4);
      await checkPicture('empty stream', page, blank);
      const got = await tapped(page);
      const loud = got.buffers.findIndex((b) => b.some((v) => v !== 128));
      if (loud >= 0) throw new Error(`empty stream: buffer ${loud} is not silence`);
      console.log(`ok: empty stream: ${got.buffers.length} buffers of silence`);
    });
  },

  // Where the browser allows sound only after a gesture, a stream waits for a click on the page's
  // play button; a browser without Web Audio gets the desktop's lines for a missing sound device.
  async gesture() {
    const stream = path.join(work, 'probe.sorvel');
    run(env.SORVEL_WAVE_PROBE, ['make', stream, '3', '0']);
    const want = pass(stream);
    await withPage('?src=t/probe.sorvel', async (page) => {
      await waitQuiet(page, 'the play button', `!document.getElementById('go').hidden &&
        sorvelSound.context.state === 'suspended' && window.sorvelTap.count === 0`);
      await page.click('#go');
      await buffersAtLeast(page, 10);
      checkSound('after the click', await tapped(page), want);
    }, {gesture: true});
    await withPage('?src=t/probe.sorvel', async (page) => {
      await waitFor(page, 'the error lines', () =>
        document.getElementById('messages').textContent.includes(
          "MMSYSTEM ERROR: Can't open wave out device.\nAudio open error!\n"));
      console.log('ok: no Web Audio: the wave-out error lines on the page');
    }, {before: () => delete window.AudioContext});
  },

  // A ?src that cannot be fetched is reported as the desktop reports a missing file.
  async missing() {
    await withPage('?src=t/missing.sorvel', async (page) => {
      await waitFor(page, 'the error line', () =>
        document.getElementById('messages').textContent.includes('File open error: missing.sorvel\n'));
      console.log('ok: "File open error: missing.sorvel" on the page');
    });
  },

  // A 1 GB stream (a sparse file) picked through the file input plays with the wasm heap and the
  // JavaScript heaps of the page and the player under 64 MB together, flat over 30 s. Heaps are
  // read after a garbage collection, so that they show what is kept, not what waits for one.
  async large() {
    const big = path.join(work, 'big.sorvel');
    const fd = fs.openSync(big, 'w');
    fs.ftruncateSync(fd, 1 << 30);
    fs.closeSync(fd);
    await withPage('', async (page) => {
      const input = await page.$('#file');
      await input.uploadFile(big);
      await buffersAtLeast(page, 25);
      await page.evaluate(() => (window.sorvelTap.keep = false));
      const samples = [];
      for (let i = 0; i <= 6; ++i) {
        if (i > 0) await new Promise((r) => setTimeout(r, 5000));
        let total = 0, wasm = 0, js = 0, size = 0;
        for (const target of [page, ...page.workers()]) {
          const client = target.client || target._client();
          await client.send('HeapProfiler.collectGarbage');
          const heap = await client.send('Runtime.getHeapUsage');
          js += heap.usedSize;
        }
        for (const w of page.workers()) {
          const s = await w.evaluate(() => typeof HEAPU8 !== 'undefined' && HEAPU8.buffer.byteLength);
          wasm += s || 0;
          const f = await w.evaluate(() => {
            try {
              return FS.stat('/stream/big.sorvel').size;
            } catch (e) {
              return 0;
            }
          });
          size = Math.max(size, f);
        }
        total = js + wasm;
        const buffers = await page.evaluate(() => window.sorvelTap.count);
        samples.push({total, js, wasm, buffers});
        console.log(`${i * 5} s: ${(total / 1048576).toFixed(2)} MB (JavaScript ` +
                    `${(js / 1048576).toFixed(2)}, wasm ${(wasm / 1048576).toFixed(2)}), ` +
                    `${buffers} buffers, stream ${size} bytes`);
        if (size !== 1 << 30) throw new Error('the player is not playing the 1 GB stream');
      }
      const most = Math.max(...samples.map((s) => s.total));
      const growth = samples[samples.length - 1].total - samples[0].total;
      if (most >= 64 * 1048576) throw new Error('the heaps reach 64 MB');
      if (growth > 2 * 1048576) throw new Error(`the heaps grew by ${growth} bytes in 30 s`);
      const played = samples[samples.length - 1].buffers - samples[0].buffers;
      if (played < 300) throw new Error(`only ${played} buffers in 30 s`);
      console.log(`ok: 1 GB stream: at most ${(most / 1048576).toFixed(2)} MB, ` +
                  `${(growth / 1024).toFixed(0)} KB more after 30 s, ${played} buffers`);
    });
  },

  // Each way in starts a stream: dropped on the page, ?src=, and the demo button.
  async start() {
    const stream = path.join(work, 'probe.sorvel');
    run(env.SORVEL_WAVE_PROBE, ['make', stream, '5', '0']);
    const probe = pass(stream);
    const demo = pass(path.join(site, 'demo.sorvel'));
    const ways = [
      ['drag and drop', '', probe, async (page) => {
        await page.evaluate(async () => {
          const blob = await (await fetch('t/probe.sorvel')).blob();
          const data = new DataTransfer();
          data.items.add(new File([blob], 'dropped.sorvel'));
          document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true,
                                                             cancelable: true}));
        });
      }],
      ['?src=', '?src=t/probe.sorvel', probe, async () => {}],
      ['the demo button', '', demo, (page) => page.click('#demo')],
    ];
    for (const [name, query, want, act] of ways) {
      await withPage(query, async (page) => {
        await act(page);
        await buffersAtLeast(page, 8);
        const got = await tapped(page);
        checkSound(name, got, want);
      });
    }
  },
};

async function main() {
  const name = process.argv[2];
  if (!cases[name]) {
    console.error(`usage: web_test.js ${Object.keys(cases).join('|')}`);
    return 2;
  }
  if (!site || !fs.existsSync(path.join(site, 'sorvel-player.wasm'))) {
    console.log(`no web build in ${site}: run make web`);
    return 77;
  }
  await cases[name]();
  return 0;
}

main().then((code) => {
  fs.rmSync(work, {recursive: true, force: true});
  process.exit(code);
}, (e) => {
  console.log(`FAIL: ${e.message}`);
  fs.rmSync(work, {recursive: true, force: true});
  process.exit(1);
});
