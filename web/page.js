// The web player's page: picks a stream (file picker, drag and drop, ?src=URL, the demo), runs the
// player in a Web Worker (sorvel-player.js), shows its pictures and messages, passes keys on and
// plays its sound through sorvelSound. One player at a time; a new one always starts in a fresh
// worker, loaded ahead so that a start does not wait for the program.
'use strict';

const sorvelPage = {
  canvas: document.getElementById('screen'),
  view: document.getElementById('screen').getContext('bitmaprenderer'),
  messages: document.getElementById('messages'),
  go: document.getElementById('go'),
  again: document.getElementById('again'),
  worker: null, // the running player, or null
  spare: null, // a loaded worker waiting for the next start
  last: null, // the stream played last: {file, name}
  frames: 0, // pictures shown since the start
  wakeLock: null,

  say(text) {
    this.messages.textContent += text + '\n';
  },

  newWorker() {
    const w = new Worker('sorvel-player.js');
    w.onmessage = (e) => this.fromWorker(w, e.data);
    w.onerror = (e) => this.say('Player error: ' + (e.message || 'could not load the player'));
    return w;
  },

  stop() {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    sorvelSound.reset();
    this.release();
  },

  // Starts a stream: file is a Blob (or null for one that could not be had), name its file name.
  // Sound needs a running AudioContext; where the browser waits for a gesture, a click starts.
  start(file, name) {
    this.stop();
    this.last = {file: file, name: name};
    this.again.hidden = true;
    const context = sorvelSound.ensure();
    if (context && context.state !== 'running') {
      const wanted = this.last;
      this.go.textContent = '\u25B6 Play ' + name;
      this.go.hidden = false;
      this.go.onclick = () => {
        this.go.hidden = true;
        context.resume().then(() => {
          if (this.last === wanted && !this.worker) this.run(file, name);
        });
      };
      return;
    }
    this.run(file, name);
  },

  run(file, name) {
    this.go.hidden = true;
    this.frames = 0;
    this.worker = this.spare || this.newWorker();
    this.spare = null;
    this.worker.postMessage({type: 'start', file: file, name: name,
                             sound: sorvelSound.context !== null, visible: !document.hidden});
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
    const fail = () => this.start(null, name);
    if (!url || !name) return fail();
    fetch(url).then((r) => (r.ok ? r.blob() : null))
        .then((blob) => (blob ? this.start(blob, name) : fail()), fail);
  },

  fromWorker(w, m) {
    if (w !== this.worker) return; // a spare getting ready, or a player already stopped
    switch (m.type) {
    case 'screen-open':
      document.title = m.title;
      this.canvas.width = m.width;
      this.canvas.height = m.height;
      this.hold();
      break;
    case 'frame':
      this.view.transferFromImageBitmap(m.bitmap);
      // For measuring: the first paint (the player's empty picture), and the third, the first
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
      this.stop();
      // The player has printed its own line for a failure; a normal end is said here.
      if (m.error) this.say('Player error: ' + m.error);
      else if (m.status === 0) this.say('Playback ended.');
      this.again.hidden = false;
      this.spare = this.newWorker();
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

  // Keys as the desktop sees them: Windows virtual-key codes (a key event's keyCode), F10 and
  // keys with Alt left out as system keys.
  key(e, down) {
    if (!this.worker || e.altKey || e.keyCode === 121 || e.keyCode === 0) return;
    this.worker.postMessage({type: 'key', vk: e.keyCode, down: down});
  },

  fullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else this.canvas.requestFullscreen().catch(() => {});
  },
};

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
  const f = e.dataTransfer.files[0];
  if (f) sorvelPage.start(f, f.name);
});
document.getElementById('file').addEventListener('change', (e) => {
  const f = e.target.files[0];
  if (f) sorvelPage.start(f, f.name);
  e.target.value = '';
});
document.getElementById('demo').addEventListener('click', () => {
  sorvelPage.fetchStart('demo.sorvel');
});
document.getElementById('full').addEventListener('click', () => sorvelPage.fullScreen());
sorvelPage.canvas.addEventListener('dblclick', () => sorvelPage.fullScreen());
sorvelPage.again.addEventListener('click', () => {
  const last = sorvelPage.last;
  if (last) sorvelPage.start(last.file, last.name);
});

sorvelPage.spare = sorvelPage.newWorker();
const src = new URLSearchParams(location.search).get('src');
if (src !== null) sorvelPage.fetchStart(src);
