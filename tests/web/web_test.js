// End-to-end tests of the web player (build-web/) in headless Chromium or Firefox (SORVEL_BROWSER),
// served by a static server on 127.0.0.1 that this process starts. What the page hands to Web Audio is read through the
// tap that browser.js installs; pictures are read back from the canvas at 1:1 and compared with
// the reference renderer by the host helpers.
//   node web_test.js CASE...
// Environment: SORVEL_WEB_SITE (the build-web folder), SORVEL_TITLE (the window title); the host
// helpers SORVEL_WAVE_PROBE, SORVEL_E2E_SAMPLES, SORVEL_E2E_SHOT, SORVEL_WEB_FRAMES and
// SORVEL_DEMOGEN. Exit 0
// passed, 1 failed, 77 skipped (no web build: make web).
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve} = require('../../support/serve');
const {launch, openPage, canvasRgba, writeXwd, browserName, browserCpu} =
  require('../../support/browser');

const env = process.env;
const site = env.SORVEL_WEB_SITE;
const title = env.SORVEL_TITLE; // the window title, given by CMake
const frameBytes = 5658, bufferBytes = 640;
const limit = 60000; // the longest wait for anything the page should do within a second or two
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvel-web-'));
// Firefox is driven over WebDriver BiDi, which has no counterpart of a few of Chromium's DevTools
// protocol calls: the checks that need them are left out there, each saying why.
const firefox = browserName === 'firefox';

function run(tool, args) {
  return execFileSync(tool, args, {encoding: 'utf8'});
}

// The sound of one pass of the play loop over a stream, as the desktop helper works it out.
function pass(stream) {
  const out = path.join(work, path.basename(stream) + '.pass');
  run(env.SORVEL_E2E_SAMPLES, [stream, out]);
  return fs.readFileSync(out);
}

// The browser of a run of several cases (see main), launched on first use; null while each page
// gets a browser of its own.
let session = null;

// Serves the site at / and the work folder at /t/, opens the page at query in a fresh browser (or,
// in a run of several cases, in a fresh browser context of the run's browser: its own storage
// and its own window of width x height), runs body(page, server, browser), and closes everything.
async function withPage(query, body, options = {}) {
  const server = await serve({'/': site, '/t/': work}, options.hold, options.rate);
  let browser, close, page = null;
  try {
    if (session) {
      if (options.gesture || options.prefs)
        throw new Error('a case that needs its own launch options runs alone');
      if (!session.browser) session.browser = await launch();
      const context = await session.browser.browser.createBrowserContext();
      browser = context;
      close = () => context.close().catch(() => {});
      if (options.width || options.height)
        await (await context.newPage()).setViewport(
          {width: options.width || 800, height: options.height || 600});
    } else {
      ({browser, close} = await launch(options));
    }
    page = await openPage(browser, server.url + query, options.before);
    return await body(page, server, browser);
  } catch (e) {
    if (session && firefox) e.hang = await firefoxHang(e, page, browser, session.browser);
    throw e;
  } finally {
    if (close) await close();
    await server.close();
  }
}

// How long a page may take to answer a script call before it counts as no longer answering.
const answerMs = 15000;

// Resolves to the value of fn in page, or to null when the page gives no answer within answerMs.
async function answer(page, fn) {
  let timer;
  const silent = new Promise((done) => (timer = setTimeout(() => done(null), answerMs)));
  try {
    return await Promise.race([silent, page.evaluate(fn).catch(() => ({}))]);
  } finally {
    clearTimeout(timer);
  }
}

// After a case failed in Firefox: whether its page is caught in Firefox's deadlock at its sound
// output's start (docs/platforms.md, "Firefox's sound start"). There the page answers no script
// call and Firefox's processes all stand still; a page that answers, or one that keeps Firefox
// at work (a script that never ends), failed for some other reason. Resolves to what was seen,
// or null when it is not that deadlock. context: the case's browser context; launched: the run's
// browser, as launch() gives it.
async function firefoxHang(error, page, context, launched) {
  if (!error.unanswered) {
    if (!page) page = (await Promise.race([context.pages().catch(() => []), sleep(answerMs)]) ||
                       [])[0];
    if (!page || (await answer(page, () => true)) !== null) return null;
  }
  const idleMs = 5000, idleShare = 0.1; // at most a tenth of a processor over 5 s
  const before = browserCpu(launched.browser);
  await sleep(idleMs);
  const after = browserCpu(launched.browser);
  if (before === null || after === null) return null;
  const used = after - before;
  const seen = `the page answers nothing for ${answerMs / 1000} s and Firefox's processes ` +
               `used ${used.toFixed(2)} s of processor time in the next ${idleMs / 1000} s`;
  if (used > (idleShare * idleMs) / 1000) {
    console.log(`not Firefox's sound start deadlock: ${seen}`);
    return null;
  }
  return seen;
}

async function waitFor(page, what, fn, arg) {
  try {
    await page.waitForFunction(fn, {timeout: limit, polling: 50}, arg);
  } catch (e) {
    const state = await answer(page, () => ({
      messages: document.getElementById('messages').textContent,
      notice: document.getElementById('notice-text').textContent,
      buffers: window.sorvelTap.count,
      frames: sorvelPage.frames,
      sound: sorvelSound.context && sorvelSound.context.state,
      activated: navigator.userActivation.hasBeenActive,
    }));
    const error = new Error(`timed out waiting for ${what} (${JSON.stringify(state || {})})`);
    error.unanswered = state === null;
    throw error;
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

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Sound that never runs: the page's AudioContext stays suspended, as in a browser with no sound
// output (headless Chromium's own output always runs), until the test sets sorvelDead false.
function deadSound() {
  const Real = AudioContext;
  window.sorvelDead = true;
  window.AudioContext = class extends Real {
    get state() {
      return window.sorvelDead ? 'suspended' : super.state;
    }
    resume() {
      return window.sorvelDead ? new Promise(() => {}) : super.resume();
    }
  };
}

// Records, in the page, when each picture arrives, when each buffer is handed to Web Audio, and
// each change of the sound context's state (with the buffers handed over and scheduled by then).
async function watch(page) {
  await page.evaluate(() => {
    const w = {frames: [], plays: [], states: []};
    window.sorvelWatch = w;
    const from = sorvelPage.fromWorker.bind(sorvelPage);
    sorvelPage.fromWorker = (worker, m) => {
      if (m.type === 'frame' && worker === sorvelPage.worker) w.frames.push(performance.now());
      from(worker, m);
    };
    const play = sorvelSound.play.bind(sorvelSound);
    sorvelSound.play = (samples) => {
      w.plays.push(performance.now());
      return play(samples);
    };
    const c = sorvelSound.context;
    c.addEventListener('statechange', () => w.states.push(
      {state: c.state, at: performance.now(), scheduled: sorvelSound.sources.size}));
  });
}

// The notice under the bar and its button, as the page shows them.
const notice = (page) => page.evaluate(() => {
  const act = document.getElementById('act');
  return {text: document.getElementById('notice-text').textContent,
          button: act.hidden ? null : act.textContent,
          focused: document.activeElement === act};
});

const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);

// Ways to stop: the Stop button and the Escape key.
const stops = [['Stop', (page) => page.click('#stop')],
               ['Escape', (page) => page.keyboard.press('Escape')]];

// After a stop: the page has said so, no player runs, nothing is scheduled and "Play again" has
// the focus.
async function checkEnded(page, what) {
  await waitFor(page, `${what}: the end`, () =>
    document.getElementById('messages').textContent.endsWith('Playback ended.\n') &&
    sorvelPage.worker === null && sorvelSound.sources.size === 0 &&
    document.activeElement === document.getElementById('again'));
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

// The canvas at 1:1 must come to show the first frame of stream as the reference renderer draws
// it; returns the canvas. The worker's pictures reach the page's canvas through the compositor,
// which can be behind the worker's messages (seen twice on a busy machine: a canvas all black four
// pictures in), so a canvas that differs is read again until the page's usual time limit.
async function checkPicture(name, page, stream) {
  const shot = path.join(work, 'shot.xwd');
  const start = Date.now();
  let first = null;
  for (let reads = 1;; ++reads) {
    const image = await canvasRgba(page);
    if (image.width !== 608 || image.height !== 352)
      throw new Error(`${name}: the canvas is ${image.width}x${image.height}, want 608x352`);
    writeXwd(shot, image);
    try {
      execFileSync(env.SORVEL_E2E_SHOT, [shot, stream, '0', '0', '608', '352'],
                   {encoding: 'utf8', stdio: 'pipe'});
    } catch (e) {
      const empty = image.rgba.every((v) => v === 0);
      first = first || (empty ? 'empty' : 'another picture');
      if (Date.now() - start < limit) {
        await sleep(100);
        continue;
      }
      throw new Error(`${name}: the canvas differs from the reference picture after ` +
                      `${reads} reads over ${Date.now() - start} ms${empty ? ' (empty)' : ''}:\n` +
                      e.stderr + e.stdout);
    }
    if (reads > 1)
      console.log(`${name}: the canvas showed it at the read ${reads}, ${Date.now() - start} ms ` +
                  `after the first (${first} then)`);
    console.log(`ok: ${name}: the canvas is the reference picture, pixel for pixel`);
    return image;
  }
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
      // The button and a double click on the picture each make the picture full screen. Chromium
      // only: headless Firefox refuses every full-screen request ("Fullscreen request denied",
      // from a trusted click too).
      if (firefox) return;
      for (const [way, act] of [['button', () => page.click('#full')],
                                ['double click', () => page.click('#screen', {count: 2})]]) {
        await act();
        await waitFor(page, `full screen by the ${way}`, () =>
          document.fullscreenElement === document.getElementById('stage'));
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
    // Chromium only: waiting without lending the page a gesture takes the DevTools protocol's
    // evaluation with userGesture false (every BiDi evaluation through puppeteer activates the page).
    if (!firefox) await withPage('?src=t/probe.sorvel', async (page) => {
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

  // A ?src that cannot be fetched is reported as the desktop reports a missing file, also where
  // the browser gives no sound output (the player stops at the file before it asks for sound);
  // "Play again" then has the focus.
  async missing() {
    for (const [name, before] of [['sound', undefined], ['no sound output', deadSound]]) {
      await withPage('?src=t/missing.sorvel', async (page) => {
        await waitFor(page, 'the error line', () =>
          document.getElementById('messages').textContent.includes(
            'File open error: missing.sorvel\n'));
        await waitFor(page, 'the focus on Play again', () =>
          document.activeElement === document.getElementById('again'));
        console.log(`ok: ${name}: "File open error: missing.sorvel" on the page`);
      }, {before});
    }
  },

  // The browser suspends the sound for 5 s (here the test, through the page's context): the page
  // says so, the loop holds (no buffer handed over, no picture) and goes on within 200 ms of the
  // resume that the page's button asks for, the sound in order across the pause.
  async suspend() {
    const stream = path.join(work, 'probe.sorvel');
    run(env.SORVEL_WAVE_PROBE, ['make', stream, '7', '3000']);
    const want = pass(stream);
    await withPage('?src=t/probe.sorvel', async (page) => {
      await buffersAtLeast(page, 20);
      await watch(page);
      await page.evaluate(() => sorvelSound.context.suspend());
      await waitFor(page, 'the pause notice', () =>
        document.getElementById('notice-text').textContent === 'Sound paused by the browser' &&
        document.getElementById('act').textContent === 'Resume');
      const n0 = await notice(page);
      if (!n0.focused) throw new Error('the Resume button has not the focus');
      await sleep(5000);
      await page.click('#act');
      await waitFor(page, 'three pictures after the resume', () => {
        const w = window.sorvelWatch, on = w.states.find((s) => s.state === 'running');
        return on && w.frames.filter((t) => t > on.at).length >= 3;
      });
      const r = await page.evaluate(() => {
        const w = window.sorvelWatch;
        const off = w.states.find((s) => s.state === 'suspended');
        const on = w.states.find((s) => s.state === 'running');
        // A buffer or picture already on its way when the sound stopped may still arrive: the
        // worker hears of the stop within moments, and carries its clock on by 100 ms at most.
        const held = (list) => list.filter((t) => t > off.at + 100 && t < on.at).length;
        return {paused: (on.at - off.at) / 1000, buffers: held(w.plays), pictures: held(w.frames),
                scheduled: on.scheduled, first: w.frames.find((t) => t > on.at) - on.at,
                notice: document.getElementById('notice-text').textContent};
      });
      console.log(`paused ${r.paused.toFixed(2)} s: ${r.buffers} buffers and ${r.pictures} ` +
                  `pictures meanwhile, ${r.scheduled} buffers scheduled at the resume, the ` +
                  `first picture ${r.first.toFixed(1)} ms after it`);
      if (r.buffers !== 0) throw new Error(`${r.buffers} buffers handed over while paused`);
      if (r.pictures !== 0) throw new Error(`${r.pictures} pictures while paused`);
      if (r.scheduled > 5) throw new Error(`${r.scheduled} buffers scheduled: more than the ring`);
      if (r.first > 200) throw new Error('the picture moved more than 200 ms after the resume');
      if (r.notice !== '') throw new Error(`the notice "${r.notice}" stays after the resume`);
      const n = await page.evaluate(() => window.sorvelTap.count);
      await buffersAtLeast(page, n + want.length / bufferBytes);
      checkSound('across the pause', await tapped(page), want);
    });
  },

  // A browser that gives no sound output: a click on Play gets a word and a Retry, which plays
  // once the sound runs (one player, however often it is clicked).
  async nosound() {
    await withPage('', async (page) => {
      await page.click('#demo');
      await waitFor(page, 'the word', () =>
        document.getElementById('notice-text').textContent ===
        'This page gets no sound output from the browser');
      const n = await notice(page);
      if (n.button !== 'Retry' || !n.focused) throw new Error(`no Retry in focus: ${JSON.stringify(n)}`);
      const count = await page.evaluate(() => window.sorvelTap.count);
      if (count !== 0) throw new Error(`${count} buffers without sound output`);
      console.log('ok: no sound output: the word and Retry');
      // Retry clicked twice, as an impatient visitor does, while the sound comes back: one player
      // all the same (the spare is made again only when it ends).
      await page.click('#act', {count: 2});
      await page.evaluate(() => (window.sorvelDead = false));
      await buffersAtLeast(page, 10);
      const workers = page.workers().length;
      if (workers !== 1) throw new Error(`${workers} workers: want the one player`);
      checkSound('after Retry', await tapped(page), pass(path.join(site, 'demo.sorvel')));
      const after = await notice(page);
      if (after.text !== '' || after.button !== null) throw new Error('the word stays');
      if ((await focused(page)) !== 'pause') throw new Error('Pause has not the focus after Retry');
    }, {before: deadSound});
  },

  // Stop and Escape end a start at every step: while the stream is fetched (the server holds it
  // until the key is sent), before the player has loaded (it holds the program), and while the
  // browser has paused the sound. Nothing plays afterwards, and "Play again" plays.
  async stop() {
    const stream = path.join(work, 'probe.sorvel');
    run(env.SORVEL_WAVE_PROBE, ['make', stream, '5', '0']);
    const want = pass(stream);
    const moments = [
      ['while the stream is fetched', '/t/probe.sorvel', async (page, server) => {
        for (const end = Date.now() + limit; !server.asked.get('/t/probe.sorvel');) {
          if (Date.now() > end) throw new Error('the stream was never asked for');
          await sleep(50);
        }
      }],
      ['before the player has loaded', '/sorvel-player.wasm', async (page) => {
        await waitFor(page, 'the start handed to the player', () => sorvelPage.worker !== null);
      }],
      ['while the sound is paused', null, async (page) => {
        await buffersAtLeast(page, 10);
        await page.evaluate(() => sorvelSound.context.suspend());
        await waitFor(page, 'the pause notice', () =>
          document.getElementById('notice-text').textContent === 'Sound paused by the browser');
      }],
    ];
    for (const [moment, held, reach] of moments) {
      for (const [way, act] of stops) {
        let release;
        const gate = new Promise((done) => (release = done));
        await withPage('?src=t/probe.sorvel', async (page, server) => {
          await reach(page, server);
          const before = await page.evaluate(() => window.sorvelTap.count);
          await act(page);
          await checkEnded(page, `${way} ${moment}`);
          // The browser gives the held request up on its own network thread, after the page has
          // ended: wait for the server to see it go before the held answer may be sent.
          if (held === '/t/probe.sorvel') {
            for (const end = Date.now() + limit; !server.cut.get(held);) {
              if (Date.now() > end) throw new Error(`${way} ${moment}: the fetch went on`);
              await sleep(50);
            }
          }
          release();
          await page.evaluate(() => sorvelSound.context && sorvelSound.context.resume());
          // Whatever was held comes now; a start that survived the stop would play within this.
          await sleep(1500);
          const after = await page.evaluate(() => ({
            buffers: window.sorvelTap.count, worker: sorvelPage.worker !== null,
            stop: !document.getElementById('stop').hidden}));
          if (after.buffers !== before || after.worker || after.stop)
            throw new Error(`${way} ${moment}: playing after the stop: ${JSON.stringify(after)}`);
          await page.click('#again');
          await buffersAtLeast(page, before + 5);
          const got = await tapped(page);
          checkSound(`${way} ${moment}, then Play again`,
                     {buffers: got.buffers.slice(before), starts: got.starts.slice(before)}, want);
        }, {hold: (p) => (p === held ? gate : null)});
      }
    }
  },

  // Files that begin with the signature of a well-known format are named before they play;
  // streams never are. Dropped one by one on the page: each either gets the warning (and Escape
  // then ends it) or plays at once. A PNG plays, as it is, after "Play anyway"; of two files
  // dropped together the first plays and the page names the other.
  async looks() {
    const filler = (n) => Buffer.from(Array.from({length: n}, (_, i) => (i * 37 + 11) & 255));
    const file = (name, parts) => {
      const data = filler(2 * frameBytes);
      for (const [at, bytes] of parts) Buffer.from(bytes, 'latin1').copy(data, at);
      fs.writeFileSync(path.join(work, name), data);
      return name;
    };
    const kinds = [
      [file('a.png', [[0, '\x89PNG\r\n\x1a\n']]), 'a PNG picture', false],
      [file('a.jpg', [[0, '\xff\xd8\xff\xe0']]), 'a JPEG picture', false],
      [file('a.gif', [[0, 'GIF89a']]), 'a GIF picture', false],
      [file('a.wav', [[0, 'RIFF'], [8, 'WAVEfmt ']]), 'a WAV sound file', false],
      [file('a.avi', [[0, 'RIFF'], [8, 'AVI LIST']]), 'an AVI video', true],
      [file('a.mp4', [[0, '\0\0\0\x20ftypisom']]), 'an MP4 or MOV video', true],
      [file('a.mov', [[0, '\0\0\0\x14ftypqt  ']]), 'an MP4 or MOV video', true],
      [file('a.webm', [[0, '\x1a\x45\xdf\xa3']]), 'a Matroska or WebM video', true],
      [file('a.ogg', [[0, 'OggS\0\x02']]), 'an Ogg sound or video file', true],
      [file('a.zip', [[0, 'PK\x03\x04']]), 'a ZIP archive', false],
      [file('a.pdf', [[0, '%PDF-1.7']]), 'a PDF document', false],
      // Near misses: RIFF with another form, a signature off its place.
      [file('b.riff', [[0, 'RIFF'], [8, 'CDXA']]), null],
      [file('b.png', [[1, '\x89PNG']]), null],
    ];
    fs.copyFileSync(path.join(site, 'demo.sorvel'), path.join(work, 'demo.sorvel'));
    run(env.SORVEL_DEMOGEN, ['--test', path.join(work, 'test.sorvel')]);
    run(env.SORVEL_WAVE_PROBE, ['make', path.join(work, 'probe.sorvel'), '3', '1000']);
    run(env.SORVEL_WEB_FRAMES, ['random', path.join(work, 'random.sorvel')]);
    fs.writeFileSync(path.join(work, 'empty.sorvel'), '');
    for (const name of ['demo.sorvel', 'test.sorvel', 'probe.sorvel', 'random.sorvel',
                        'empty.sorvel'])
      kinds.push([name, null]);

    const drop = (page, names) => page.evaluate(async (names) => {
      const data = new DataTransfer();
      for (const name of names)
        data.items.add(new File([await (await fetch('t/' + name)).blob()], name));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true,
                                                         cancelable: true}));
    }, names);

    await withPage('', async (page) => {
      for (const [name, what, video] of kinds) {
        await drop(page, [name]);
        await waitFor(page, `${name} to play or be named`, () =>
          sorvelPage.worker !== null || document.getElementById('notice-text').textContent);
        const n = await notice(page);
        if (what) {
          const words = `${name} looks like ${what}, not a stream: it would play as noise.` +
                        (video ? ' sorvel-encode makes streams from videos.' : '');
          if (n.text !== words || n.button !== 'Play anyway' || !n.focused)
            throw new Error(`${name}: ${JSON.stringify(n)}, want "${words}" and Play anyway`);
          if (await page.evaluate(() => sorvelPage.worker !== null))
            throw new Error(`${name}: playing before Play anyway`);
        } else if (n.text) {
          throw new Error(`${name}: named ("${n.text}")`);
        }
        await page.keyboard.press('Escape');
        await checkEnded(page, name);
        console.log(`ok: ${name}: ${what ? `named as ${what}` : 'plays at once'}`);
      }
    });

    await withPage('', async (page) => {
      await drop(page, ['a.png']);
      await waitFor(page, 'Play anyway', () => !document.getElementById('act').hidden);
      await sleep(500);
      if (await page.evaluate(() => window.sorvelTap.count !== 0))
        throw new Error('the PNG plays before Play anyway');
      await page.click('#act');
      const want = pass(path.join(work, 'a.png'));
      await buffersAtLeast(page, (want.length / bufferBytes) * 2);
      checkSound('the PNG after Play anyway', await tapped(page), want);
    });

    await withPage('', async (page) => {
      await drop(page, ['probe.sorvel', 'a.png', 'demo.sorvel']);
      await waitFor(page, 'the note', () => document.getElementById('messages').textContent
        .includes('3 files dropped: one plays at a time, probe.sorvel; left out: a.png, demo.sorvel.\n'));
      await buffersAtLeast(page, 8);
      checkSound('the first of three dropped', await tapped(page),
                 pass(path.join(work, 'probe.sorvel')));
    });
  },

  // The focus follows playback, by keyboard and by mouse: Play puts it on Pause (so that Space
  // and Enter pause), Stop and the end on "Play again"; Enter stops only on Stop itself. The idle
  // page's heading goes when a stream plays. Touch targets on a narrow screen.
  async focus() {
    await withPage('', async (page) => {
      const intro = () => page.evaluate(() => !document.getElementById('intro').hidden &&
                                              document.querySelector('#intro h1').textContent);
      if (!(await intro())) throw new Error('no heading on the idle page');
      // Enter on the button that has the focus. In headless Firefox a key sent by the driver
      // reaches the button but never activates it (the document never has the focus there), so
      // Firefox clicks the same buttons instead.
      const enter = (id) => firefox ? () => page.click(id) : () => page.keyboard.press('Enter');
      const how = firefox ? 'a click' : 'Enter';
      const steps = [
        [`${how} on Play the demo`, async () => {
          await page.focus('#demo');
          await enter('#demo')();
        }, 'pause'],
        [`${how} on Stop`, async () => {
          await page.focus('#stop');
          await enter('#stop')();
        }, 'again'],
        [`${how} on Play again`, enter('#again'), 'pause'],
        ['a click on Stop', () => page.click('#stop'), 'again'],
        ['a click on Play again', () => page.click('#again'), 'pause'],
        ['Escape', () => page.keyboard.press('Escape'), 'again'],
      ];
      for (const [what, act, want] of steps) {
        const n = await page.evaluate(() => window.sorvelTap.count);
        await act();
        if (want === 'pause') await buffersAtLeast(page, n + 3);
        else await checkEnded(page, what);
        const got = await focused(page);
        if (got !== want) throw new Error(`after ${what} the focus is on ${got}, want ${want}`);
        console.log(`ok: after ${what} the focus is on ${want}`);
      }
      if (await intro()) throw new Error('the heading stays while a stream is up');
    });
    // On a phone-sized screen every control shown, idle and playing, is at least 44 px each way.
    await withPage('', async (page) => {
      const small = () => page.evaluate(() => [...document.querySelectorAll('button, input')]
        .filter((e) => e.getClientRects().length > 0)
        .map((e) => [e.id, e.getBoundingClientRect()])
        .filter(([, r]) => r.width < 44 || r.height < 44)
        .map(([id, r]) => `${id} ${r.width}x${r.height}`));
      const idle = await small();
      await page.click('#demo');
      await buffersAtLeast(page, 3);
      const playing = await small();
      if (idle.length || playing.length)
        throw new Error(`targets under 44 px: idle ${idle}, playing ${playing}`);
      console.log('ok: 44 px targets on a narrow screen');
    }, {width: 400, height: 800});
  },

  // The volume goes through a GainNode after the buffers. The test hears the page's output at
  // 8000 Hz (a recorder between the GainNode and the speakers): at the default, every sample as
  // the stream has it; at half, half of each; and the page keeps the volume for the next visit.
  async volume() {
    const stream = path.join(work, 'probe.sorvel');
    run(env.SORVEL_WAVE_PROBE, ['make', stream, '7', '3000']);
    const want = pass(stream);
    const eightKilohertz = () => {
      const Real = AudioContext;
      window.AudioContext = class extends Real {
        constructor(options) {
          super({...options, sampleRate: 8000});
        }
      };
    };
    const recorder = `registerProcessor('sorvel-recorder', class extends AudioWorkletProcessor {
      process(inputs, outputs) {
        const input = inputs[0][0];
        if (input) {
          this.port.postMessage({frame: currentFrame, samples: input.slice()});
          outputs[0][0].set(input);
        }
        return true;
      }
    });`;
    // The output at each buffer's start, against the buffer; the largest difference from
    // the buffer's samples times gain.
    const heard = (page, gain, from) => page.evaluate((gain, from) => {
      const tap = window.sorvelTap, out = window.sorvelOut;
      let worst = 0, checked = 0;
      for (let i = from; i < tap.buffers.length; ++i) {
        const at = Math.round(tap.starts[i] * 8000);
        const b = tap.buffers[i];
        if (at + b.length > out.end) break;
        for (let j = 0; j < b.length; ++j) {
          const got = out.samples[at + j];
          if (got === undefined) return {error: `sample ${at + j} of buffer ${i} not recorded`};
          worst = Math.max(worst, Math.abs(got - gain * (b[j] - 128) / 128));
        }
        ++checked;
      }
      return {worst, checked};
    }, gain, from);
    await withPage('', async (page) => {
      await page.evaluate(async (code) => {
        const c = sorvelSound.ensure();
        await c.audioWorklet.addModule(
          URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
        const rec = new AudioWorkletNode(c, 'sorvel-recorder');
        const out = {samples: [], end: 0};
        window.sorvelOut = out;
        rec.port.onmessage = (e) => {
          const {frame, samples} = e.data;
          for (let i = 0; i < samples.length; ++i) out.samples[frame + i] = samples[i];
          out.end = Math.max(out.end, frame + samples.length);
        };
        sorvelSound.gain.disconnect();
        sorvelSound.gain.connect(rec);
        rec.connect(c.destination);
      }, recorder);
      const rate = await page.evaluate(() => sorvelSound.context.sampleRate);
      if (rate !== 8000) throw new Error(`the context runs at ${rate} Hz`);
      await page.evaluate(() => sorvelPage.fetchStart('t/probe.sorvel'));
      const n = (want.length / bufferBytes) * 2 + 2;
      await buffersAtLeast(page, n);
      await waitFor(page, 'the output recorded', (n) => window.sorvelOut.end >=
        Math.round(window.sorvelTap.starts[n - 1] * 8000) + 640, n);
      checkSound('the volume at its default', await tapped(page), want);
      const full = await heard(page, 1, 0);
      if (full.error) throw new Error(full.error);
      if (full.worst !== 0 || full.checked < n)
        throw new Error(`at the default volume: ${JSON.stringify(full)}, want every sample exact`);
      console.log(`ok: the default volume: ${full.checked} buffers heard sample for sample`);
      // Half: from the buffers that start after the change has had its 20 ms ramp.
      const from = await page.evaluate(() => {
        const input = document.getElementById('volume');
        input.value = '0.5';
        input.dispatchEvent(new Event('input'));
        const done = sorvelSound.context.currentTime + 0.03;
        const later = window.sorvelTap.starts.findIndex((t) => t > done);
        return later >= 0 ? later : window.sorvelTap.starts.length;
      });
      await buffersAtLeast(page, from + 10);
      await waitFor(page, 'the output recorded', (n) => window.sorvelOut.end >=
        Math.round(window.sorvelTap.starts[n - 1] * 8000) + 640, from + 10);
      const half = await heard(page, 0.5, from);
      if (half.error) throw new Error(half.error);
      if (half.worst > 1e-7 || half.checked < 9)
        throw new Error(`at half volume: ${JSON.stringify(half)}`);
      console.log(`ok: half volume: ${half.checked} buffers heard at half`);
      await page.reload({waitUntil: 'load'});
      const kept = await page.evaluate(() => [document.getElementById('volume').value,
                                              sorvelSound.volume]);
      if (kept[0] !== '0.5' || kept[1] !== 0.5) throw new Error(`after a reload: ${kept}`);
      console.log('ok: the volume is kept for the next visit');
    }, {before: eightKilohertz});
  },

  // A 1 GB stream (a sparse file) picked through the file input plays with the wasm heap and the
  // JavaScript heaps of the page and the player under 64 MB together, flat over 30 s. Heaps are
  // read after a garbage collection, so that they show what is kept, not what waits for one.
  // In Firefox only the playing is checked: the heaps are read through the DevTools protocol
  // (HeapProfiler.collectGarbage, Runtime.getHeapUsage), which Chromium alone has.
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
      if (firefox) {
        const before = await page.evaluate(() => window.sorvelTap.count);
        await sleep(30000);
        const played = (await page.evaluate(() => window.sorvelTap.count)) - before;
        if (played < 300) throw new Error(`only ${played} buffers in 30 s`);
        console.log(`ok: 1 GB stream: ${played} buffers in 30 s`);
        return;
      }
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

  // The picture's size and sharpness: at each window size and device pixel ratio the picture is
  // either a whole number of device pixels for each of its pixels, where that comes near the
  // largest that fits (a screenshot then shows every pixel of the picture as a block of that
  // size), or it fills the stage's width or height, painted at the canvas's device size with both
  // colour sets on equal rows (the screenshot is the picture as the player's scaler maps it, no
  // pixel blended). A phone (390x844 at a ratio of 3) shows it at least 90 % of the width.
  async fit() {
    const stream = path.join(work, 'one.sorvel');
    run(env.SORVEL_WEB_FRAMES, ['random', stream]);
    const sizes = [
      // window width, height, device pixel ratio, the scale (device pixels a picture pixel) or
      // 'fill'
      [1400, 900, 1, 2],
      [1300, 900, 2, 4],
      [1000, 700, 1, 'fill'],
      [800, 600, 2, 'fill'],
      [700, 560, 1.5, 'fill'],
      [400, 800, 1, 'fill'],
      [390, 844, 3, 'fill'],
      [844, 390, 3, 'fill'],
    ];
    await withPage('?src=t/one.sorvel', async (page) => {
      await waitFor(page, 'four pictures', () => sorvelPage.frames >= 4);
      const picture = await checkPicture('the picture before the resizes', page, stream);
      // Each size differs from the one before: a device pixel ratio changed alone by the DevTools
      // protocol's emulation reaches neither resize observers nor media queries, as a zoom does.
      for (const [width, height, ratio, want] of sizes) {
        if (firefox && !Number.isInteger(ratio)) {
          // Headless Firefox's screenshot at a ratio of 1.5 shows the picture's last column
          // blended half with the black beside it (seen at 800x600, the picture 1 device pixel a
          // pixel and placed on whole CSS and device pixels).
          console.log(`not checked in Firefox: ${width}x${height} at ${ratio}`);
          continue;
        }
        await page.setViewport({width, height, deviceScaleFactor: ratio});
        await waitFor(page, 'the device pixel ratio', (r) => window.devicePixelRatio === r, ratio);
        // The scale that fills the stage, in device pixels a picture pixel.
        const fills = () => page.evaluate(() => {
          const s = document.getElementById('stage').getBoundingClientRect();
          const r = window.devicePixelRatio;
          return Math.min(Math.round(s.width * r) / 608, Math.round(s.height * r) / 352);
        });
        // The stage's resize observed, the picture laid out again and painted at its new size;
        // a picture that never gets its size is reported below.
        await waitFor(page, 'the picture laid out', (want) => {
          const c = document.getElementById('screen'), b = c.getBoundingClientRect();
          const s = document.getElementById('stage').getBoundingClientRect();
          const r = window.devicePixelRatio;
          const fill = Math.min(Math.round(s.width * r) / 608, Math.round(s.height * r) / 352);
          const w = Math.round(b.width * r);
          if (want !== 'fill') return Math.abs(w / 608 - want) < 0.01 && c.width === 608;
          return Math.abs(w - Math.floor(608 * fill)) <= 8 && c.width === w;
        }, want).catch(() => {});
        const at = await page.evaluate(() => {
          const c = document.getElementById('screen').getBoundingClientRect();
          const s = document.getElementById('stage').getBoundingClientRect();
          return {x: c.left, y: c.top, w: c.width, h: c.height, stageW: s.width, stageH: s.height,
                  canvasW: document.getElementById('screen').width};
        });
        const what = `${width}x${height} at ${ratio} device pixels a CSS pixel`;
        const fill = await fills();
        const w = Math.round(at.w * ratio), h = Math.round(at.h * ratio);
        const x0 = Math.round(at.x * ratio), y0 = Math.round(at.y * ratio);
        const stage = `stage ${at.stageW}x${at.stageH}`;
        if (want === 'fill') {
          // Up to a few device pixels less, to a whole number of CSS pixels (page_fit.js).
          const off = (got, size) => got > size * fill + 1e-6 || got < size * fill - 9;
          if (off(w, 608) || off(h, 352) || at.canvasW !== w)
            throw new Error(`${what}: the picture is ${w}x${h} device pixels on a canvas ` +
                            `${at.canvasW} wide, want it to fill the stage at ${fill} (${stage})`);
          if (width < height && at.w < 0.9 * width)
            throw new Error(`${what}: the picture is ${at.w} of ${width} CSS pixels wide`);
        } else {
          const near = (v) => Math.abs(v - want) < 0.01;
          if (!near(w / picture.width) || !near(h / picture.height))
            throw new Error(`${what}: the picture is ${at.w}x${at.h} CSS pixels, want ${want} ` +
                            `device pixels a picture pixel (${stage})`);
        }
        // Painted at its new size before the screenshot.
        await waitFor(page, 'a paint at the new size', (n) => sorvelPage.frames > n,
                      await page.evaluate(() => sorvelPage.frames));
        const shot = path.join(work, 'fit.png');
        await page.screenshot({path: shot});
        if (want === 'fill') {
          const ppm = path.join(work, 'fit.ppm');
          execFileSync('convert', [shot, '-depth', '8', ppm]);
          try {
            execFileSync(env.SORVEL_E2E_SHOT, [ppm, stream, String(x0), String(y0), String(w),
                                               String(h)], {encoding: 'utf8', stdio: 'pipe'});
          } catch (e) {
            throw new Error(`${what}: the screenshot is not the picture as the scaler maps ` +
                            `it:\n${e.stderr}${e.stdout}`);
          }
          console.log(`ok: ${what}: the picture fills the stage at ${fill.toFixed(3)} (${w}x${h} ` +
                      `device pixels), every row as the scaler maps it (${stage})`);
          continue;
        }
        const full = execFileSync('convert', [shot, '-depth', '8', 'rgba:-'], {maxBuffer: 1 << 28});
        const fullW = Math.round(width * ratio);
        for (let y = 0; y < h; ++y) {
          for (let x = 0; x < w; ++x) {
            const got = ((y0 + y) * fullW + x0 + x) * 4;
            const src = (Math.floor(y / want) * picture.width + Math.floor(x / want)) * 4;
            for (let k = 0; k < 3; ++k) {
              if (full[got + k] !== picture.rgba[src + k])
                throw new Error(`${what}: device pixel ${x},${y} of the picture is ` +
                                `${[...full.subarray(got, got + 3)]}, want the picture's pixel ` +
                                `${Math.floor(x / want)},${Math.floor(y / want)} ` +
                                `${[...picture.rgba.subarray(src, src + 3)]}`);
            }
          }
        }
        console.log(`ok: ${what}: ${want} device pixels a picture pixel, every one as the ` +
                    `picture has it (${stage})`);
      }
    });
  },

  // The page's controls over a stream of 300 numbered frames (each picture and buffer its own):
  // Space (on the Pause button, which has the focus after Play) and K pause and play, nothing
  // moving meanwhile, never a stop; paused, every seek key and the seek bar move by the frames of
  // the desktop's rounding (5 s 63 frames, 10 s 125, wrapping past the end as the looping play
  // does, stopping at the start) and show that frame's picture at once; after the resume the
  // sound goes on from the frame after it, and a seek while playing is heard from its target
  // after the ring's silence; M mutes while the pictures go on.
  async controls() {
    const frames = 300;
    const stream = path.join(work, 'numbered.sorvel');
    run(env.SORVEL_WEB_FRAMES, ['numbered', String(frames), stream]);
    const data = fs.readFileSync(stream);
    const single = path.join(work, 'single.sorvel');
    const checkFrame = (page, what, i) => {
      fs.writeFileSync(single, data.subarray(i * frameBytes, (i + 1) * frameBytes));
      return checkPicture(`${what}: frame ${i}`, page, single);
    };
    // The frame a tapped buffer comes from, -1 for silence.
    const frameOf = (b) => (b.every((v) => v === 128) ? -1 : b[0] - 1 + (b[1] - 1) * 250);
    const state = (page) => page.evaluate(() => sorvelPage.state);
    const atFrame = (page, what, want) => waitFor(page, what,
      (want) => sorvelPage.state && sorvelPage.state.paused && sorvelPage.state.frame === want,
      want);
    await withPage('?src=t/numbered.sorvel', async (page) => {
      await buffersAtLeast(page, 10);
      if ((await focused(page)) !== 'pause')
        throw new Error(`after Play the focus is on ${await focused(page)}, want pause`);
      await page.evaluate(() => {
        window.sorvelStates = [];
        const from = sorvelPage.fromWorker.bind(sorvelPage);
        sorvelPage.fromWorker = (worker, m) => {
          if (m.type === 'state' && worker === sorvelPage.worker) window.sorvelStates.push(m.frame);
          from(worker, m);
        };
      });
      await watch(page);
      const ways = [['Space on the Pause button', () => page.keyboard.press('Space')],
                    ['K', () => page.keyboard.press('k')],
                    ['Enter on the Pause button', () => page.keyboard.press('Enter')]];
      for (const [way, press] of firefox ? ways.slice(1, 2) : ways) {
        await press();
        await waitFor(page, `paused by ${way}`, () => sorvelPage.state.paused);
        // What was on its way when the key came may still arrive.
        await sleep(300);
        const before = await page.evaluate(() => [sorvelWatch.frames.length, sorvelTap.count]);
        await sleep(1500);
        const after = await page.evaluate(() => [sorvelWatch.frames.length, sorvelTap.count,
                                                 sorvelPage.worker !== null,
                                                 sorvelPage.pauseButton.textContent]);
        if (after[0] !== before[0] || after[1] !== before[1])
          throw new Error(`paused by ${way}: ${after[0] - before[0]} pictures and ` +
                          `${after[1] - before[1]} buffers in 1.5 s`);
        if (!after[2]) throw new Error(`${way} stopped playback`);
        if (after[3] !== 'Play') throw new Error(`paused, the button says ${after[3]}`);
        await press();
        await waitFor(page, `playing again by ${way}`, () => !sorvelPage.state.paused);
        await buffersAtLeast(page, after[1] + 5);
        await waitFor(page, 'pictures again', (n) => sorvelWatch.frames.length >= n + 3, after[0]);
        console.log(`ok: ${way} pauses (no picture, no buffer in 1.5 s) and plays on`);
      }

      // Paused: each seek from where the one before left the picture.
      await page.keyboard.press('k');
      await waitFor(page, 'paused', () => sorvelPage.state.paused);
      const bar = async () => {
        await page.focus('#seek');
      };
      const steps = [
        ['Home', (p) => p.keyboard.press('Home'), 0],
        ['ArrowLeft at the start', (p) => p.keyboard.press('ArrowLeft'), 0],
        ['ArrowRight', (p) => p.keyboard.press('ArrowRight'), 63],
        ['L', (p) => p.keyboard.press('l'), 188],
        ['J', (p) => p.keyboard.press('j'), 63],
        ['period', (p) => p.keyboard.press('Period'), 64],
        ['comma', (p) => p.keyboard.press('Comma'), 63],
        ['ArrowRight on the seek bar', async (p) => {
          await bar();
          await p.keyboard.press('ArrowRight');
        }, 126],
        ['ArrowLeft on the seek bar', (p) => p.keyboard.press('ArrowLeft'), 63],
        ['End', (p) => p.keyboard.press('End'), frames - 1],
        ['ArrowRight past the end', (p) => p.keyboard.press('ArrowRight'), 62],
        ['the seek bar set to 150', (p) => p.evaluate(() => {
          const b = document.getElementById('seek');
          b.value = '150';
          b.dispatchEvent(new Event('input'));
        }), 150],
      ];
      for (const [what, act, want] of steps) {
        await act(page);
        await atFrame(page, `${what}: frame ${want}`, want);
        await checkFrame(page, what, want);
      }
      const text = await page.evaluate(() => [document.getElementById('seek').value,
        document.getElementById('seek').getAttribute('aria-valuetext'),
        document.getElementById('time').textContent]);
      if (text[0] !== '150' || text[1] !== '0:12 of 0:24' || text[2] !== '0:12 / 0:24')
        throw new Error(`at frame 150 the seek bar says ${JSON.stringify(text)}`);
      console.log('ok: paused, each seek key moves by its frames and shows that picture');
      // A click a third of the way along the bar: the pointer's value is asked for.
      const box = await (await page.$('#seek')).boundingBox();
      await page.mouse.click(box.x + box.width / 3, box.y + box.height / 2);
      await waitFor(page, 'the clicked position', () => sorvelPage.state.frame ===
        Number(document.getElementById('seek').value) && sorvelPage.state.frame !== 150);
      const clicked = (await state(page)).frame;
      if (Math.abs(clicked - frames / 3) > 15)
        throw new Error(`a click a third of the way along the bar went to frame ${clicked}`);
      await checkFrame(page, 'a click on the seek bar', clicked);
      console.log(`ok: a click a third of the way along the seek bar: frame ${clicked}`);

      // Played on: the sound from the frame after the one shown, once the ring's silence is
      // through.
      let n = await page.evaluate(() => sorvelTap.count);
      await page.focus('#pause');
      await page.keyboard.press('k');
      await buffersAtLeast(page, n + 8);
      const heard = (t, from) => t.buffers.slice(from).map(frameOf).filter((f) => f >= 0);
      let got = heard(await tapped(page), n);
      if (got[0] !== clicked + 1 || got[1] !== clicked + 2 || got[2] !== clicked + 3)
        throw new Error(`after the resume the sound is of frames ${got.slice(0, 4)}, want ` +
                        `${clicked + 1} on`);
      console.log(`ok: after the resume, frames ${got.slice(0, 3)} heard`);
      // A seek while playing: its target's sound after the silence, the state before it the
      // position it went from.
      n = await page.evaluate(() => sorvelTap.count);
      await page.keyboard.press('l');
      await waitFor(page, 'the seek heard', (n) => {
        const b = sorvelTap.buffers.slice(n);
        const quiet = b.findIndex((x) => x.every((v) => v === 128));
        return quiet >= 0 && b.length > quiet + 5;
      }, n);
      const t = await tapped(page);
      const after = t.buffers.slice(n).map(frameOf);
      const quiet = after.indexOf(-1);
      const target = after.slice(quiet).find((f) => f >= 0);
      const silences = after.slice(quiet).indexOf(target);
      const states = await page.evaluate(() => window.sorvelStates);
      const at = states.lastIndexOf(target);
      // Among the last 40 states told (fewer where fewer were: a negative start would count
      // from the end).
      const from = states.slice(0, states.indexOf(target, Math.max(0, states.length - 40))).pop();
      if (silences !== 3) throw new Error(`${silences} buffers of silence after the seek, want 3`);
      if (target !== from + 125)
        throw new Error(`L while playing at frame ${from}: heard from frame ${target} ` +
                        `(states told: ${states.slice(-40)})`);
      if (at < 0) throw new Error('the target never shown');
      console.log(`ok: L while playing at frame ${from}: 3 silences, then frame ${target} on`);

      // Muted: the gain goes to 0 while the pictures go on, and back with the second M.
      await page.keyboard.press('m');
      await waitFor(page, 'the gain at 0', () => sorvelSound.gain.gain.value === 0 &&
        document.getElementById('mute').getAttribute('aria-pressed') === 'true');
      const m0 = await page.evaluate(() => [sorvelWatch.frames.length, sorvelTap.count]);
      await waitFor(page, 'pictures while muted', (m0) =>
        sorvelWatch.frames.length >= m0[0] + 10 && sorvelTap.count >= m0[1] + 10 &&
        sorvelSound.gain.gain.value === 0, m0);
      await page.keyboard.press('m');
      await waitFor(page, 'the gain back', () => sorvelSound.gain.gain.value === sorvelSound.volume);
      console.log('ok: M mutes while the pictures go on, and unmutes');
      // Full screen (Chromium only: headless Firefox refuses it): the controls are out of view and
      // the player tells the page no frame played on, only its changes (a pause); out of full
      // screen the controls show where it stands and every frame is told again.
      if (!firefox) {
        await page.click('#full');
        await waitFor(page, 'full screen', () => document.fullscreenElement === sorvelPage.stage);
        await sleep(300); // a state already on its way
        const s0 = await page.evaluate(() => [sorvelStates.length, sorvelWatch.frames.length]);
        await waitFor(page, '12 pictures in full screen',
                      (s0) => sorvelWatch.frames.length >= s0[1] + 12, s0);
        const told = (await page.evaluate(() => sorvelStates.length)) - s0[0];
        if (told !== 0) throw new Error(`${told} states told for 12 pictures played on in full screen`);
        await page.keyboard.press('k');
        await waitFor(page, 'paused in full screen', () => sorvelPage.state.paused);
        const held = (await state(page)).frame;
        await page.evaluate(() => document.exitFullscreen());
        await waitFor(page, 'the seek bar at the frame held', (f) => document.fullscreenElement ===
          null && document.getElementById('seek').value === String(f) &&
          sorvelPage.pauseButton.textContent === 'Play', held);
        await page.keyboard.press('k');
        const s1 = await page.evaluate(() => sorvelStates.length);
        await waitFor(page, 'frames told again', (n) => sorvelStates.length >= n + 10, s1);
        console.log(`ok: full screen: no frame played on told, the pause at ${held} told, every ` +
                    'frame told again after it');
      }
      // Escape stops; the tab's title is the page's own again.
      await page.keyboard.press('Escape');
      await checkEnded(page, 'Escape');
      const tab = await page.title();
      if (tab !== 'sorvel') throw new Error(`after the end the tab is "${tab}"`);
      console.log('ok: Escape stops, the title is the page\'s own again');
    });
  },

  // The system's media controls (Media Session): the page sets handlers for play, pause, the
  // seeks and stop, with the stream's name as the title, and each acts as the page's own control
  // does: paused, seekto 12 s goes to frame 150 and shows it, seekforward 5 s 63 frames on,
  // seekbackward (no offset) 10 s back; stop ends playback and takes the handlers back.
  async media() {
    const stream = path.join(work, 'numbered.sorvel');
    run(env.SORVEL_WEB_FRAMES, ['numbered', '300', stream]);
    const data = fs.readFileSync(stream);
    const single = path.join(work, 'single.sorvel');
    const record = () => {
      window.sorvelMedia = {};
      const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
      navigator.mediaSession.setActionHandler = (action, handler) => {
        window.sorvelMedia[action] = handler;
        set(action, handler);
      };
    };
    await withPage('?src=t/numbered.sorvel', async (page) => {
      await buffersAtLeast(page, 5);
      const got = await page.evaluate(() => ({
        title: navigator.mediaSession.metadata && navigator.mediaSession.metadata.title,
        actions: Object.keys(window.sorvelMedia).filter((a) => window.sorvelMedia[a]).sort()}));
      const want = ['pause', 'play', 'seekbackward', 'seekforward', 'seekto', 'stop'];
      if (got.title !== 'numbered.sorvel' || got.actions.join() !== want.join())
        throw new Error(`media session: ${JSON.stringify(got)}`);
      const act = (action, details) => page.evaluate((action, details) =>
        window.sorvelMedia[action](details), action, details);
      await act('pause', {action: 'pause'});
      await waitFor(page, 'paused', () => sorvelPage.state.paused &&
        navigator.mediaSession.playbackState === 'paused');
      for (const [action, details, frame] of [['seekto', {seekTime: 12}, 150],
                                              ['seekforward', {seekOffset: 5}, 213],
                                              ['seekbackward', {}, 88]]) {
        await act(action, {action, ...details});
        await waitFor(page, `${action} to frame ${frame}`, (f) => sorvelPage.state.frame === f,
                      frame);
        fs.writeFileSync(single, data.subarray(frame * frameBytes, (frame + 1) * frameBytes));
        await checkPicture(`${action}: frame ${frame}`, page, single);
      }
      await act('play', {action: 'play'});
      await waitFor(page, 'playing', () => !sorvelPage.state.paused &&
        navigator.mediaSession.playbackState === 'playing');
      await act('stop', {action: 'stop'});
      await checkEnded(page, 'stop');
      const left = await page.evaluate(() => Object.keys(window.sorvelMedia)
        .filter((a) => window.sorvelMedia[a]));
      if (left.length) throw new Error(`handlers left after the end: ${left}`);
      console.log('ok: the media session\'s handlers pause, seek, play and stop');
    }, {before: record});
  },

  // The page's small words: the idle page says what a stream is and links to the toolkit's
  // guide; the volume slider tells its level; the log keeps its last 200 lines; a full screen
  // that the browser refuses (F) is said; a sound output that the browser reports failed is said
  // while the pictures go on.
  async words() {
    await withPage('', async (page, server) => {
      const idle = await page.evaluate(() => ({
        text: document.getElementById('what').textContent.replace(/\s+/g, ' '),
        link: document.querySelector('#what a').href}));
      if (!idle.text.includes('sorvel-encode makes one from any video'))
        throw new Error(`the idle page says "${idle.text}"`);
      const guide = await page.evaluate(async (u) => (await fetch(u)).status, idle.link);
      if (!idle.link.endsWith('/docs/toolkit.md') || guide !== 200)
        throw new Error(`the link ${idle.link} answers ${guide}`);
      const level = await page.evaluate(() => {
        const v = document.getElementById('volume');
        v.value = '0.35';
        v.dispatchEvent(new Event('input'));
        return v.getAttribute('aria-valuetext');
      });
      if (level !== '35 %') throw new Error(`the volume slider says "${level}"`);
      const lines = await page.evaluate(() => {
        for (let i = 0; i < 300; ++i) sorvelPage.say(`line ${i}`);
        return document.getElementById('messages').textContent.split('\n');
      });
      if (lines.length !== 201 || lines[0] !== 'line 100' || lines[199] !== 'line 299')
        throw new Error(`the log holds ${lines.length - 1} lines from "${lines[0]}"`);
      console.log('ok: the idle line and its link, the volume\'s words, the log bounded');
      await page.click('#demo');
      await buffersAtLeast(page, 5);
      // The browser's refusal as Chromium words it for a request without a gesture (the tests'
      // clicks lend the page one, which lasts for seconds).
      await page.evaluate(() => {
        sorvelPage.stage.requestFullscreen = () => Promise.reject(new TypeError('Permissions check failed'));
      });
      await page.keyboard.press('f');
      await waitFor(page, 'the refusal said', () => document.getElementById('messages')
        .textContent.endsWith('Full screen refused by the browser: Permissions check failed\n'));
      console.log('ok: a refused full screen is said');
      const n = await page.evaluate(() => {
        sorvelSound.context.dispatchEvent(new Event('error'));
        return sorvelPage.frames;
      });
      await waitFor(page, 'the word and pictures', (n) => sorvelPage.frames > n + 5 &&
        document.getElementById('notice-text').textContent.startsWith('No sound output'), n);
      console.log('ok: a failed output is said, the pictures go on');
    });
  },

  // A stream served slowly (1.5 MB at 150 KB/s, 10 s) plays while it downloads: its first
  // picture long before the download ends (with the time it took, for the record), the download's
  // progress shown, a seek to the end of the bar held within what has come, and the sound the
  // pass of the stream in order; once it has all come, the progress goes and Play again plays it
  // without a new download.
  async download() {
    const frames = 265;
    const stream = path.join(work, 'slow.sorvel');
    run(env.SORVEL_WEB_FRAMES, ['numbered', String(frames), stream]);
    const rate = 150000;
    await withPage('', async (page, server) => {
      const t = await page.evaluate(() => {
        const t0 = performance.now();
        sorvelPage.fetchStart('t/slow.sorvel');
        return t0;
      });
      await waitFor(page, 'the first picture', () =>
        performance.getEntriesByName('sorvel-first-picture').length > 0);
      const first = await page.evaluate((t0) => ({
        at: performance.getEntriesByName('sorvel-first-picture')[0].startTime - t0,
        loaded: sorvelPage.download && sorvelPage.download.loaded,
        bar: !document.getElementById('loaded').hidden}), t);
      const size = frames * frameBytes;
      console.log(`first picture ${first.at.toFixed(0)} ms after the request, ${first.loaded} of ` +
                  `${size} bytes come`);
      if (!(first.loaded < size / 2) || !first.bar)
        throw new Error(`the first picture came with ${first.loaded} of ${size} bytes, ` +
                        `the progress ${first.bar ? '' : 'not '}shown`);
      await waitFor(page, '50 frames come', () => sorvelPage.state && sorvelPage.state.have >= 50);
      await page.keyboard.press('k');
      await waitFor(page, 'paused', () => sorvelPage.state && sorvelPage.state.paused);
      await page.keyboard.press('End');
      await waitFor(page, 'the seek within what has come', () => {
        const m = sorvelPage.state;
        return m.paused && m.frame >= 49 && m.frame < m.frames - 1 && m.frame <= m.have - 1;
      });
      const at = await page.evaluate(() => sorvelPage.state);
      const data = fs.readFileSync(stream);
      const single = path.join(work, 'single.sorvel');
      fs.writeFileSync(single, data.subarray(at.frame * frameBytes, (at.frame + 1) * frameBytes));
      await checkPicture(`End while downloading: frame ${at.frame} of ${at.have} come`, page, single);
      await page.keyboard.press('k');
      await waitFor(page, 'the download done', () => sorvelPage.download.done &&
        document.getElementById('loaded').hidden, null);
      const asked = server.asked.get('/t/slow.sorvel');
      await page.keyboard.press('Escape');
      await checkEnded(page, 'Escape');
      const n = await page.evaluate(() => sorvelTap.count);
      await page.click('#again');
      await buffersAtLeast(page, n + 20);
      if (server.asked.get('/t/slow.sorvel') !== asked)
        throw new Error('Play again downloaded the stream again');
      const got = await tapped(page);
      const want = data.length / frameBytes;
      got.buffers.slice(n, n + 20).forEach((b, i) => {
        if (b[0] - 1 + (b[1] - 1) * 250 !== i) throw new Error(`Play again: buffer ${i} is not frame ${i}`);
      });
      console.log(`ok: played while downloading, seeks within what had come, Play again from ` +
                  `what came (${want} frames)`);
    }, {rate: (p) => (p === '/t/slow.sorvel' ? rate : null)});
    // A download that looks like a PNG: named, and after "Play anyway" it plays whole (the
    // download goes on through the new start).
    const png = Buffer.from(fs.readFileSync(stream).subarray(0, 40 * frameBytes));
    Buffer.from('\x89PNG\r\n\x1a\n', 'latin1').copy(png, 0);
    fs.writeFileSync(path.join(work, 'slow.png'), png);
    await withPage('?src=t/slow.png', async (page) => {
      await waitFor(page, 'Play anyway', () => !document.getElementById('act').hidden);
      await page.click('#act');
      await waitFor(page, 'the download done', () => sorvelPage.download &&
        sorvelPage.download.done && sorvelPage.download.loaded === sorvelPage.download.size);
      await buffersAtLeast(page, 45);
      const got = (await tapped(page)).buffers.slice(1, 40).map((b) => b[0] - 1 + (b[1] - 1) * 250);
      got.forEach((f, i) => {
        if (f !== i + 1) throw new Error(`after Play anyway buffer ${i + 1} is frame ${f}`);
      });
      console.log('ok: a download named as a PNG plays whole after Play anyway');
    }, {rate: (p) => (p === '/t/slow.png' ? rate : null)});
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

// node web_test.js CASE...: several cases run one after another in one browser (a browser context
// each), each failure named, the rest run all the same.
async function main() {
  const names = process.argv.slice(2);
  const unknown = names.filter((n) => !cases[n]);
  if (names.length === 0 || unknown.length) {
    console.error(`usage: web_test.js ${Object.keys(cases).join('|')}...`);
    return 2;
  }
  if (!site || !fs.existsSync(path.join(site, 'sorvel-player.wasm'))) {
    console.log(`no web build in ${site}: run make web`);
    return 77;
  }
  if (names.length === 1) {
    await cases[names[0]]();
    return 0;
  }
  session = {browser: null};
  const failed = [], restarts = [];
  try {
    for (const name of names) {
      const start = Date.now();
      console.log(`-- ${name}`);
      for (let turn = 1; ; ++turn) {
        try {
          await cases[name]();
          console.log(`-- ${name}: passed in ${((Date.now() - start) / 1000).toFixed(1)} s`);
        } catch (e) {
          // Firefox's page process has deadlocked while its sound output started
          // (docs/platforms.md, "Firefox's sound start"); closing the page ends it. A case whose
          // page is caught in it (firefoxHang) runs once more, in a new browser context; the
          // run says so. Any other failure, and a second hang, fails the case.
          if (e.hang && turn === 1) {
            console.log(`FIREFOX HANG: ${name}: ${e.message}; ${e.hang}: the case once more`);
            restarts.push(name);
            continue;
          }
          failed.push(name);
          console.log(`FAIL: ${name}: ${e.message}` +
                      (e.hang ? ` (FIREFOX HANG a second time: ${e.hang})` : ''));
        }
        break;
      }
    }
  } finally {
    if (session.browser) await session.browser.close();
  }
  if (restarts.length)
    console.log(`Firefox's page stopped answering ${restarts.length} times, in: ` +
                restarts.join(' '));
  if (failed.length) console.log(`FAIL: ${failed.length} of ${names.length}: ${failed.join(' ')}`);
  return failed.length ? 1 : 0;
}

main().then((code) => {
  fs.rmSync(work, {recursive: true, force: true});
  process.exit(code);
}, (e) => {
  console.log(`FAIL: ${e.message}`);
  fs.rmSync(work, {recursive: true, force: true});
  process.exit(1);
});
