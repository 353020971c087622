// The web player's page: picks a stream (file picker, drag and drop, ?src=URL, the demo), runs the
// player in a Web Worker (sorvel-player.js), hands it the picture's canvas, shows its messages,
// passes keys on and plays its sound through sorvelSound. One player at a time; a new one always
// starts in a fresh worker, loaded ahead so that a start does not wait for the program, and paints
// a fresh canvas (a canvas can be handed to a worker once).
//
// A start goes through steps that may wait (the fetch, a look at the file's first bytes, the
// sound output, a click): each belongs to a session, and Stop or Escape ends the session at any
// step, so that a step finishing afterwards does nothing.
'use strict';

const sorvelPage = {
  stage: document.getElementById('stage'),
  canvas: document.getElementById('screen'), // the canvas shown; handed to the player at a run
  handed: false, // the canvas shown has been handed to a player
  size: {width: 608, height: 352}, // the picture's size, until the player's screen-open says
  messages: document.getElementById('messages'),
  intro: document.getElementById('intro'),
  go: document.getElementById('go'),
  demo: document.getElementById('demo'),
  again: document.getElementById('again'),
  stopButton: document.getElementById('stop'),
  noticeText: document.getElementById('notice-text'),
  act: document.getElementById('act'),
  worker: null, // the running player, or null
  spare: null, // a loaded worker waiting for the next start
  session: 0, // counts starts and stops; a step of an older session gives up
  busy: false, // a start is under way or a player runs: Stop ends it
  fetching: null, // the AbortController of the stream being fetched
  replay: null, // starts the stream played last again
  soundOpen: false, // the running player has its sound open
  notice: null, // the notice shown: 'looks', 'paused', 'no-sound', or null for none
  frames: 0, // pictures shown since the start
  wakeLock: null,
  quickWaitMs: 300, // how long sound may take to start without a gesture before the play button
  soundWaitMs: 2000, // how long sound may take to start after a gesture before the page says so

  say(text) {
    this.messages.textContent += text + '\n';
  },

  // Shows a notice with a button that does action; the button takes the focus when asked to.
  tell(kind, text, label, action, focus) {
    this.notice = kind;
    this.noticeText.textContent = text;
    this.act.textContent = label;
    this.act.onclick = action;
    this.act.hidden = false;
    if (focus) this.act.focus();
  },

  untell() {
    if (!this.notice) return;
    const had = document.activeElement === this.act;
    this.notice = null;
    this.noticeText.textContent = '';
    this.act.hidden = true;
    this.act.onclick = null;
    if (had) (this.busy ? this.stopButton : this.again).focus();
  },

  newWorker() {
    const w = new Worker('sorvel-player.js');
    w.onmessage = (e) => this.fromWorker(w, e.data);
    w.onerror = (e) => this.say('Player error: ' + (e.message || 'could not load the player'));
    return w;
  },

  // Ends whatever runs or waits, quietly.
  end() {
    ++this.session;
    if (this.fetching) this.fetching.abort();
    this.fetching = null;
    if (this.worker) this.worker.terminate();
    this.worker = null;
    this.soundOpen = false;
    sorvelSound.reset();
    this.release();
    this.go.hidden = true;
    this.go.onclick = null;
    this.busy = false;
    this.untell();
    this.stopButton.hidden = true;
    if (!this.spare) this.spare = this.newWorker();
  },

  // After an end: "Play again" takes the focus.
  finish() {
    this.end();
    this.again.hidden = false;
    this.again.focus();
  },

  // Stop and Escape: ends playback at any step of a start.
  halt() {
    if (!this.busy) return;
    this.finish();
    this.say('Playback ended.');
  },

  // A new session for a start that replay repeats; Stop takes the focus.
  begin(replay) {
    this.end();
    this.replay = replay;
    this.busy = true;
    this.again.hidden = true;
    this.intro.hidden = true;
    this.stopButton.hidden = false;
    this.stopButton.focus();
    return this.session;
  },

  // Starts a stream: file is a Blob (or null for one that could not be had), name its file name.
  // A file that looks like another format waits for "Play anyway" (anyway skips the look).
  async start(file, name, anyway) {
    const s = this.begin(() => this.start(file, name, anyway));
    if (!file) return this.run(null, name, false); // the player says that it cannot open it
    // The file's first bytes are read while the AudioContext is made (which can take a second).
    const looking = anyway ? null : sorvelLooks.of(file);
    const audio = sorvelSound.ensure() !== null;
    if (looking) {
      const kind = await looking;
      if (s !== this.session) return;
      if (kind) {
        this.tell('looks', sorvelLooks.warning(name, kind), 'Play anyway',
                  () => this.start(file, name, true), true);
        return;
      }
    }
    if (!audio) return this.run(file, name, false); // no Web Audio: the player says so
    // Where the browser allows sound without a gesture, or once the visitor has made one on the
    // page, the context runs within moments; before any gesture a click on the play button starts
    // it, and after one a context that does not run means no sound output. A browser that says
    // whether the context may start (Firefox, whose context starts suspended and runs a moment
    // later, often after more than quickWaitMs) is taken at its word: waited for when allowed,
    // asked to click at once when not. Where it does not say, the play button comes after
    // quickWaitMs, and the stream starts all the same should the context run by itself after all.
    const gesture = navigator.userActivation ? navigator.userActivation.hasBeenActive : false;
    const allowed = gesture || sorvelSound.allowed();
    const wait = allowed ? this.soundWaitMs : allowed === false ? 0 : this.quickWaitMs;
    if (await sorvelSound.resume(wait)) {
      if (s === this.session) this.run(file, name, true);
      return;
    }
    if (s !== this.session) return;
    if (allowed) return this.noSound(s, file, name);
    this.go.textContent = '\u25B6 Play ' + name;
    this.go.hidden = false;
    this.go.onclick = () => {
      this.go.hidden = true;
      this.stopButton.focus();
      this.trySound(s, file, name);
    };
    this.go.focus();
    if (await sorvelSound.resume(Infinity) && s === this.session && !this.go.hidden) {
      this.go.hidden = true;
      this.stopButton.focus();
      this.run(file, name, true);
    }
  },

  // After a gesture: runs the player once the sound runs, or says that it does not.
  async trySound(s, file, name) {
    const ok = await sorvelSound.resume(this.soundWaitMs);
    if (s !== this.session) return;
    if (ok) this.run(file, name, true);
    else this.noSound(s, file, name);
  },

  noSound(s, file, name) {
    this.tell('no-sound', 'This page gets no sound output from the browser', 'Retry',
              () => this.trySound(s, file, name), true);
  },

  // Hands the stream to a player, once a session (Retry clicked twice may ask twice).
  run(file, name, sound) {
    if (this.worker) return;
    this.go.hidden = true;
    this.untell();
    this.frames = 0;
    this.soundOpen = false;
    const view = this.freshCanvas();
    this.canvas.setAttribute('aria-label', 'Picture of ' + name);
    this.worker = this.spare || this.newWorker();
    this.spare = null;
    this.worker.postMessage({type: 'start', file: file, name: name, sound: sound,
                             visible: !document.hidden, canvas: view}, [view]);
  },

  // The canvas for a new player, as an OffscreenCanvas to hand over: the one shown, or a new one
  // in its place once that has gone to a player before.
  freshCanvas() {
    if (this.handed) {
      const old = this.canvas, c = document.createElement('canvas');
      for (const a of ['id', 'role', 'aria-label']) c.setAttribute(a, old.getAttribute(a));
      c.width = this.size.width;
      c.height = this.size.height;
      old.replaceWith(c);
      this.canvas = c;
      this.fit();
    }
    this.handed = true;
    return this.canvas.transferControlToOffscreen();
  },

  fit() {
    sorvelFit.apply(this.canvas, this.size.width, this.size.height);
  },

  // Fetches a stream from the site as a Blob. One that cannot be fetched is still handed to the
  // player under its name, which then reports it as it would a missing file.
  fetchStart(src) {
    let name = '';
    let url = null;
    try {
      url = new URL(src, location.href);
      const parts = url.pathname.split('/');
      name = decodeURIComponent(parts[parts.length - 1]);
    } catch (e) {
      name = src;
    }
    if (!url || !name) return this.start(null, name);
    const s = this.begin(() => this.fetchStart(src));
    const abort = new AbortController();
    this.fetching = abort;
    fetch(url, {signal: abort.signal})
        .then((r) => (r.ok ? r.blob() : null))
        .catch(() => null)
        .then((blob) => {
          if (s !== this.session) return;
          this.fetching = null;
          this.start(blob, name);
        });
  },

  // The sound context started or stopped running. While a player plays, the worker hears of it at
  // once (its loop holds while the sound stands still) and the page offers to resume.
  soundState(running) {
    if (!this.worker || !this.soundOpen) return;
    const c = sorvelSound.clock();
    this.worker.postMessage({type: 'clock', heard: c.heard, running: c.running});
    if (running) this.untell();
    else this.paused();
  },

  paused() {
    this.tell('paused', 'Sound paused by the browser', 'Resume', () => {
      const s = this.session;
      sorvelSound.resume(this.soundWaitMs).then((ok) => {
        if (s === this.session && !ok)
          this.tell('no-sound', 'This page gets no sound output from the browser', 'Retry',
                    () => this.paused(), true);
      });
    }, false);
  },

  fromWorker(w, m) {
    if (w !== this.worker) return; // a spare getting ready, or a player already stopped
    switch (m.type) {
    case 'screen-open':
      document.title = m.title;
      this.size = {width: m.width, height: m.height};
      this.fit();
      this.hold();
      break;
    case 'frame':
      // The worker has painted a picture on the canvas. For measuring: the first paint (the player's empty picture), and the third, the first
      // that shows the stream.
      if (++this.frames === 1) performance.mark('sorvel-first-paint');
      if (this.frames === 3) performance.mark('sorvel-first-picture');
      break;
    case 'screen-close':
      this.release();
      break;
    case 'print':
      this.say(m.text);
      break;
    case 'sound-open':
      sorvelSound.open(m.rate);
      this.soundOpen = true;
      if (!sorvelSound.running()) this.paused();
      break;
    case 'sound': {
      const end = sorvelSound.play(m.samples);
      const c = sorvelSound.clock();
      w.postMessage({type: 'queued', id: m.id, end: end, heard: c.heard, running: c.running});
      break;
    }
    case 'clock?': {
      const c = sorvelSound.clock();
      w.postMessage({type: 'clock', heard: c.heard, running: c.running});
      break;
    }
    case 'sound-reset':
    case 'sound-close':
      sorvelSound.reset();
      break;
    case 'exit':
      this.finish();
      // The player has printed its own line for a failure; a normal end is said here.
      if (m.error) this.say('Player error: ' + m.error);
      else if (m.status === 0) this.say('Playback ended.');
      break;
    }
  },

  // Keeps the screen on while a picture is up, where the browser offers it.
  hold() {
    if (navigator.wakeLock && !document.hidden)
      navigator.wakeLock.request('screen').then((lock) => {
        this.wakeLock = lock;
        // The browser lets go of it when the page is hidden; it is asked for again when shown.
        lock.onrelease = () => {
          if (this.wakeLock === lock) this.wakeLock = null;
        };
      }, () => {});
  },

  release() {
    if (this.wakeLock) this.wakeLock.release();
    this.wakeLock = null;
  },

  // Escape stops, as Stop does, at every step. Other keys go to the player as the desktop sees
  // them: Windows virtual-key codes (a key event's keyCode), F10 and keys with Alt left out as
  // system keys.
  key(e, down) {
    if (e.key === 'Escape') {
      if (down) this.halt();
      return;
    }
    if (!this.worker || e.altKey || e.keyCode === 121 || e.keyCode === 0) return;
    this.worker.postMessage({type: 'key', vk: e.keyCode, down: down, repeat: down && e.repeat});
  },

  // The stage goes full screen, so that it stays so when a new start brings a new canvas.
  fullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else this.stage.requestFullscreen().catch(() => {});
  },
};

// The volume, kept in the browser from one visit to the next.
const sorvelVolume = {
  input: document.getElementById('volume'),
  key: 'sorvel-volume',

  load() {
    let v = null;
    try {
      v = localStorage.getItem(this.key);
    } catch (e) {
      // storage refused: the default stays
    }
    if (v !== null && Number(v) >= 0 && Number(v) <= 1) this.input.value = v;
    sorvelSound.volume = Number(this.input.value);
    this.input.addEventListener('input', () => {
      sorvelSound.setVolume(Number(this.input.value));
      try {
        localStorage.setItem(this.key, this.input.value);
      } catch (e) {
        // not kept
      }
    });
  },
};

sorvelSound.onstate = (running) => sorvelPage.soundState(running);
sorvelVolume.load();
document.addEventListener('keydown', (e) => sorvelPage.key(e, true));
document.addEventListener('keyup', (e) => sorvelPage.key(e, false));
document.addEventListener('visibilitychange', () => {
  const w = sorvelPage.worker;
  if (w) w.postMessage({type: 'visible', value: !document.hidden});
  if (!document.hidden && sorvelPage.worker && !sorvelPage.wakeLock) sorvelPage.hold();
});
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  const files = [...e.dataTransfer.files];
  if (!files.length) return;
  sorvelPage.start(files[0], files[0].name);
  if (files.length > 1)
    sorvelPage.say(`${files.length} files dropped: one plays at a time, ${files[0].name}; left ` +
                   `out: ${files.slice(1).map((f) => f.name).join(', ')}.`);
});
document.getElementById('file').addEventListener('change', (e) => {
  const f = e.target.files[0];
  if (f) sorvelPage.start(f, f.name);
  e.target.value = '';
});
sorvelPage.demo.addEventListener('click', () => sorvelPage.fetchStart('demo.sorvel'));
sorvelPage.stopButton.addEventListener('click', () => sorvelPage.halt());
document.getElementById('full').addEventListener('click', () => sorvelPage.fullScreen());
sorvelPage.stage.addEventListener('dblclick', (e) => {
  if (e.target === sorvelPage.canvas) sorvelPage.fullScreen();
});
// The picture is fitted again whenever the stage changes size (the window, full screen) or the
// device pixels change size (zoom, another screen): the stage is watched in device pixels
// (device-pixel-content-box; its CSS size where a browser does not know that box), and the
// device pixel ratio by a media query.
const sorvelResize = new ResizeObserver(() => sorvelPage.fit());
try {
  sorvelResize.observe(sorvelPage.stage, {box: 'device-pixel-content-box'});
} catch (e) {
  sorvelResize.observe(sorvelPage.stage);
}
const sorvelRatioWatch = () => matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
  .addEventListener('change', () => {
    sorvelPage.fit();
    sorvelRatioWatch();
  }, {once: true});
sorvelRatioWatch();
sorvelPage.fit();
sorvelPage.again.addEventListener('click', () => {
  if (sorvelPage.replay) sorvelPage.replay();
});

sorvelPage.spare = sorvelPage.newWorker();
const src = new URLSearchParams(location.search).get('src');
if (src !== null) sorvelPage.fetchStart(src);
