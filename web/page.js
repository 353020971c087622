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
  paint: null, // the size the player paints the picture at (sorvelFit.apply)
  messages: document.getElementById('messages'),
  intro: document.getElementById('intro'),
  go: document.getElementById('go'),
  demo: document.getElementById('demo'),
  again: document.getElementById('again'),
  stopButton: document.getElementById('stop'),
  controls: document.getElementById('controls'),
  pauseButton: document.getElementById('pause'),
  seekBar: document.getElementById('seek'),
  time: document.getElementById('time'),
  muteButton: document.getElementById('mute'),
  title: document.title, // the page's own title, back after the end
  // What the loop shows, as the worker tells it: the frame on screen, the stream's frames (-1 for
  // both on input that cannot seek), whether it is paused and the frame time.
  state: null,
  told: null, // the state last shown
  dragging: false, // the seek bar is held by the pointer: its thumb follows the pointer only
  lines: [], // the message log's lines, the last logLines of them
  logLines: 200,
  noticeText: document.getElementById('notice-text'),
  act: document.getElementById('act'),
  worker: null, // the running player, or null
  spare: null, // a loaded worker waiting for the next start
  session: 0, // counts starts and stops; a step of an older session gives up
  busy: false, // a start is under way or a player runs: Stop ends it
  fetching: null, // the AbortController of the stream being fetched, until its answer comes
  download: null, // the stream downloading while it plays (sorvelDownload), or null
  loaded: document.getElementById('loaded'),
  replay: null, // starts the stream played last again
  soundOpen: false, // the running player has its sound open
  notice: null, // the notice shown: 'looks', 'paused', 'no-sound', 'no-output', or null for none
  frames: 0, // pictures shown since the start
  wakeLock: null,
  quickWaitMs: 300, // how long sound may take to start without a gesture before the play button
  soundWaitMs: 2000, // how long sound may take to start after a gesture before the page says so

  say(text) {
    this.lines.push(text);
    if (this.lines.length > this.logLines) this.lines.splice(0, this.lines.length - this.logLines);
    this.messages.textContent = this.lines.join('\n') + '\n';
    this.messages.scrollTop = this.messages.scrollHeight;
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
    if (had) (this.busy ? this.pauseButton : this.again).focus();
  },

  newWorker() {
    const w = new Worker('sorvel-player.js');
    w.onmessage = (e) => this.fromWorker(w, e.data);
    w.onerror = (e) => this.say('Player error: ' + (e.message || 'could not load the player'));
    return w;
  },

  // Ends whatever runs or waits, quietly; a download that keep names goes on (a start again of the
  // same stream, after "Play anyway").
  end(keep) {
    ++this.session;
    if (this.fetching) this.fetching.abort();
    this.fetching = null;
    if (this.download && this.download !== keep) this.download.cancel();
    this.download = null;
    this.loaded.hidden = true;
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
    this.controls.hidden = true;
    this.state = null;
    this.dragging = false;
    document.title = this.title;
    sorvelMedia.clear();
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

  // A new session for a start that replay repeats; the Pause button takes the focus (Space and
  // Enter then pause, never stop).
  begin(replay, keep) {
    this.end(keep);
    this.replay = replay;
    this.busy = true;
    this.again.hidden = true;
    this.intro.hidden = true;
    this.stopButton.hidden = false;
    this.showState();
    this.controls.hidden = false;
    this.pauseButton.focus();
    return this.session;
  },

  // Starts a stream: file is a Blob (or null for one that could not be had), name its file name.
  // A file that looks like another format waits for "Play anyway" (anyway skips the look).
  // file may be a sorvelDownload instead: a stream that plays while it downloads; replay then
  // starts it again (from the Blob it makes once it has all come, else by a new download).
  async start(file, name, anyway, replay) {
    const again = replay || (() => this.start(file, name, anyway));
    const s = this.begin(again, file && file.downloading ? file : null);
    if (!file) return this.run(null, name, false); // the player says that it cannot open it
    if (file.downloading) {
      this.download = file;
      file.onprogress = () => this.showLoaded(file);
      this.showLoaded(file);
      this.replay = () => (file.done && file.loaded === file.size
        ? this.start(new Blob(file.parts), name) : again());
    }
    // The file's first bytes are read while the AudioContext is made (which can take a second).
    const looking = anyway ? null : file.downloading ? file.first(sorvelLooks.head)
      .then((b) => sorvelLooks.match(b)) : sorvelLooks.of(file);
    const audio = sorvelSound.ensure() !== null;
    if (looking) {
      const kind = await looking;
      if (s !== this.session) return;
      if (kind) {
        this.tell('looks', sorvelLooks.warning(name, kind), 'Play anyway',
                  () => this.start(file, name, true, replay), true);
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
      this.pauseButton.focus();
      this.trySound(s, file, name);
    };
    this.go.focus();
    if (await sorvelSound.resume(Infinity) && s === this.session && !this.go.hidden) {
      this.go.hidden = true;
      this.pauseButton.focus();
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

  // The browser says that the sound has no output: the pictures go on in silence.
  noOutput() {
    this.notice = 'no-output';
    this.noticeText.textContent = 'No sound output: the browser reports that it cannot play ' +
      'sound here, so the pictures play in silence';
    this.act.hidden = true;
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
    sorvelMedia.set(name);
    this.worker = this.spare || this.newWorker();
    this.spare = null;
    const d = file && file.downloading ? file : null;
    this.worker.postMessage({type: 'start', file: d ? null : file, name: name, sound: sound,
                             visible: !document.hidden, canvas: view,
                             width: this.paint ? this.paint.width : 0,
                             height: this.paint ? this.paint.height : 0,
                             size: d ? d.size : undefined}, [view]);
    if (d) d.feed(this.worker);
    if (this.unseen()) this.tellQuiet();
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

  // Lays the picture out again; a player paints it at the size that asks for from then on.
  fit() {
    const paint = sorvelFit.apply(this.canvas, this.size.width, this.size.height);
    const p = this.paint;
    if (p && p.width === paint.width && p.height === paint.height) return;
    this.paint = paint;
    if (this.worker) this.worker.postMessage({type: 'size', ...paint});
  },

  // The download's progress under the seek bar, until it has all come.
  showLoaded(d) {
    this.loaded.max = d.size;
    this.loaded.value = d.loaded;
    this.loaded.hidden = d.done;
    this.loaded.setAttribute('aria-valuetext', `${Math.floor((100 * d.loaded) / d.size)} % downloaded`);
  },

  // Fetches a stream from the site. One whose size the answer gives plays while it downloads;
  // another is fetched whole as a Blob first. One that cannot be fetched is still handed to the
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
    const whole = (blob) => {
      if (s !== this.session) return;
      this.fetching = null;
      this.start(blob, name);
    };
    fetch(url, {signal: abort.signal})
        .then((r) => {
          if (s !== this.session) return;
          const size = Number(r.headers.get('Content-Length'));
          if (r.ok && r.body && size > 0 && !r.headers.get('Content-Encoding')) {
            this.fetching = null; // the download's own now
            this.start(sorvelDownload.of(r, size, abort), name, false,
                       () => this.fetchStart(src));
            return;
          }
          return (r.ok ? r.blob() : Promise.resolve(null)).then(whole);
        })
        .catch(() => whole(null));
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
    if (sorvelSound.holding) return; // the player's own pause holds the sound
    this.tell('paused', 'Sound paused by the browser', 'Resume', () => {
      const s = this.session;
      sorvelSound.resume(this.soundWaitMs).then((ok) => {
        if (s === this.session && !ok)
          this.tell('no-sound', 'This page gets no sound output from the browser', 'Retry',
                    () => this.paused(), true);
      });
    }, true);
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
    case 'sound-pause':
      sorvelSound.hold(m.paused);
      break;
    case 'state':
      this.state = m;
      this.showState();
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

  // The seek bar, the time and the Pause button as the loop stands (hidden where it cannot seek).
  // A stream still downloading seeks within what has come. Each is touched only when it changes
  // (the time once a second, the system's media position at a pause, a resume or a seek): every
  // change costs the page a style pass, and the accessibility tree and the media session an
  // update, 12.5 times a second otherwise.
  showState() {
    const m = this.state, seekable = m !== null && m.frames > 0;
    const set = (el, key, value) => {
      if (el[key] !== value) el[key] = value;
    };
    const attr = (el, key, value) => {
      if (el.getAttribute(key) !== value) el.setAttribute(key, value);
    };
    const last = this.told;
    this.told = m;
    if (seekable && (!last || last.paused !== m.paused || m.frame !== last.frame + 1))
      sorvelMedia.position(m);
    // The controls are not on view while the stage fills the screen or the page is hidden: they
    // are brought up to date when they are again (a DOM change at every picture costs the page a
    // style pass for nothing).
    if (this.unseen()) return;
    const label = m && m.paused ? 'Play' : 'Pause';
    set(this.pauseButton, 'textContent', label);
    attr(this.pauseButton, 'aria-label', label);
    set(this.seekBar, 'hidden', !seekable);
    set(this.time, 'hidden', !seekable);
    if (!seekable) return;
    const now = clock(m.frame * m.frameMs), all = clock(m.frames * m.frameMs);
    set(this.seekBar, 'max', String(m.frames - 1));
    if (!this.dragging && this.thumbMoves(m)) set(this.seekBar, 'value', String(m.frame));
    attr(this.seekBar, 'aria-valuetext', `${now} of ${all}`);
    set(this.time, 'textContent', `${now} / ${all}`);
  },

  // Whether the controls are out of view: the stage full screen, or the page hidden.
  unseen() {
    return document.hidden ||
           (document.fullscreenElement !== null && document.fullscreenElement === this.stage);
  },

  // Tells the player whether the page shows where it stands: while it does not, the player tells
  // the page its changes but not every frame played on (a message a picture for nothing).
  tellQuiet() {
    if (this.worker) this.worker.postMessage({type: 'quiet', value: this.unseen()});
  },

  // Whether the seek bar's thumb must move to show m: always while paused or at a jump, else
  // only once it moves by a device pixel (a long stream plays many frames to a pixel, and each
  // change of the value costs the page a layout and a paint).
  thumbMoves(m) {
    const shown = Number(this.seekBar.value);
    if (m.paused || m.frame < shown || m.frames <= 1) return true;
    const pixels = this.seekBar.clientWidth * (window.devicePixelRatio || 1);
    const at = (frame) => Math.round((frame * pixels) / (m.frames - 1));
    return at(m.frame) !== at(shown);
  },

  // Asks the player to seek: {by: seconds}, {to: frame} or {at: seconds from the start}; to a
  // frame, within what has come.
  seek(how) {
    const m = this.state;
    if (!this.worker || !m || m.frames <= 0) return;
    if (how.to !== undefined) how = {to: Math.min(how.to, Math.max(0, m.have - 1))};
    this.worker.postMessage({type: 'seek', ...how});
  },

  // Pause and play go through the player's own key (Space), so that the loop's pause is the
  // desktop's: the picture held, the sound held with it, a seek or a step shown at once.
  setPaused(paused) {
    if (!this.worker || !this.state || this.state.paused === paused) return;
    this.sendKey(32);
  },

  togglePause() {
    if (this.state) this.setPaused(!this.state.paused);
  },

  sendKey(vk) {
    this.worker.postMessage({type: 'key', vk: vk, down: true, repeat: false});
    this.worker.postMessage({type: 'key', vk: vk, down: false, repeat: false});
  },

  toggleMute() {
    sorvelSound.setMuted(!sorvelSound.muted);
    this.muteButton.textContent = sorvelSound.muted ? 'Unmute' : 'Mute';
    this.muteButton.setAttribute('aria-pressed', String(sorvelSound.muted));
  },

  // The page's own keys, as video pages have them; true when e was one of them. A key that the
  // element with the focus takes itself (Space on a button, arrows on the volume slider) is left
  // to it.
  ownKey(e) {
    const t = e.target, tag = t && t.tagName;
    const button = tag === 'BUTTON' || (tag === 'INPUT' && t.type === 'file');
    const volume = t === sorvelVolume.input;
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    switch (k) {
    case ' ':
      if (button) return false;
      if (!e.repeat) this.togglePause();
      return true;
    case 'k':
      if (!e.repeat) this.togglePause();
      return true;
    case 'm':
      if (!e.repeat) this.toggleMute();
      return true;
    case 'f':
      if (!e.repeat) this.fullScreen();
      return true;
    case 'j':
    case 'l':
      this.seek({by: k === 'j' ? -10 : 10});
      return true;
    case 'Home':
    case 'End':
      if (volume) return false;
      if (this.state && this.state.frames > 0)
        this.seek({to: k === 'Home' ? 0 : this.state.frames - 1});
      return true;
    case 'ArrowLeft':
    case 'ArrowRight':
    case 'ArrowUp':
    case 'ArrowDown':
      return !volume && this.forward(e, true);
    default:
      return false;
    }
  },

  // Escape leaves full screen first, as browsers do, then stops, as Stop does, at every step. The
  // page's own keys are taken here; other keys go to the player as the desktop sees them (the
  // arrows, to seek by its steps; comma and period, to step): Windows virtual-key codes (a key
  // event's keyCode), F10 and keys with Alt left out as system keys.
  key(e, down) {
    if (e.key === 'Escape') {
      if (!down) return;
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else this.halt();
      return;
    }
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    // A key of the page's own never reaches the player, also where the element with the focus
    // takes it (Space on the Pause button would otherwise pause and play again).
    const k = e.key.toLowerCase(), arrow = k.startsWith('arrow');
    if (!down) {
      if (!this.pageKeys.has(k) && !(arrow && e.target === sorvelVolume.input))
        this.forward(e, false);
      return;
    }
    if (this.pageKeys.has(k) || arrow) {
      if (this.ownKey(e)) e.preventDefault();
      return;
    }
    this.forward(e, true);
  },

  pageKeys: new Set([' ', 'k', 'm', 'f', 'j', 'l', 'home', 'end']),

  // Passes a key event on to the player; true when there is one to take it.
  forward(e, down) {
    if (!this.worker || e.keyCode === 121 || e.keyCode === 0) return false;
    this.worker.postMessage({type: 'key', vk: e.keyCode, down: down, repeat: down && e.repeat});
    return true;
  },

  // The stage goes full screen, so that it stays so when a new start brings a new canvas. A
  // browser that refuses says why on the page.
  fullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!this.stage.requestFullscreen) {
      this.say('Full screen: this browser does not offer it to the page.');
      return;
    }
    this.stage.requestFullscreen().catch((e) => this.say(
      'Full screen refused by the browser' + (e && e.message ? ': ' + e.message : '.')));
  },
};

// A stream that plays while it downloads: the answer's body read part by part, kept (a replay
// plays them as one Blob) and fed to the player as they come.
const sorvelDownload = {
  of(response, size, abort) {
    const d = {
      downloading: true,
      size: size,
      loaded: 0,
      done: false,
      parts: [],
      worker: null, // the player fed
      waiters: [], // first() calls waiting for bytes
      onprogress: null,
      abort: abort,

      // Resolves to the first n bytes (fewer if the stream is shorter).
      first(n) {
        return new Promise((done) => {
          this.waiters.push({n, done});
          this.answer();
        });
      },

      answer() {
        this.waiters = this.waiters.filter((w) => {
          if (this.loaded < w.n && !this.done) return true;
          const bytes = new Uint8Array(Math.min(w.n, this.loaded));
          let at = 0;
          for (const p of this.parts || []) {
            if (at >= bytes.length) break;
            const n = Math.min(p.length, bytes.length - at);
            bytes.set(p.subarray(0, n), at);
            at += n;
          }
          w.done(bytes);
          return false;
        });
      },

      // Sends the player every part so far, then each as it comes.
      feed(worker) {
        this.worker = worker;
        for (const p of this.parts) worker.postMessage({type: 'data', bytes: p});
        if (this.done) worker.postMessage({type: 'data-end'});
      },

      cancel() {
        if (!this.done) this.abort.abort();
        this.worker = null;
        this.onprogress = null;
      },
    };
    const reader = response.body.getReader();
    const next = () => reader.read().then(({done, value}) => {
      if (done) return finish();
      d.parts.push(value);
      d.loaded += value.length;
      if (d.worker) d.worker.postMessage({type: 'data', bytes: value});
      d.answer();
      if (d.onprogress) d.onprogress();
      return next();
    });
    const finish = () => {
      d.done = true;
      if (d.worker) d.worker.postMessage({type: 'data-end'});
      d.answer();
      if (d.onprogress) d.onprogress();
    };
    next().catch(finish);
    return d;
  },
};

// A time in milliseconds as the page shows it: m:ss, or h:mm:ss from an hour.
function clock(ms) {
  const all = Math.floor(ms / 1000), h = Math.floor(all / 3600);
  const m = Math.floor(all / 60) % 60, sec = String(all % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`;
}

// The system's media controls (media keys, the lock screen), where the browser has the Media
// Session API: play, pause, seeks and stop act as the page's controls do, the stream's name is
// the title.
const sorvelMedia = {
  session: navigator.mediaSession || null,

  set(name) {
    const s = this.session;
    if (!s) return;
    if (typeof MediaMetadata !== 'undefined') s.metadata = new MediaMetadata({title: name});
    const page = sorvelPage;
    const handlers = {
      play: () => page.setPaused(false),
      pause: () => page.setPaused(true),
      stop: () => page.halt(),
      seekbackward: (d) => page.seek({by: -(d && d.seekOffset ? d.seekOffset : 10)}),
      seekforward: (d) => page.seek({by: d && d.seekOffset ? d.seekOffset : 10}),
      seekto: (d) => page.seek({at: d.seekTime}),
    };
    for (const [action, handler] of Object.entries(handlers)) {
      try {
        s.setActionHandler(action, handler);
      } catch (e) {
        // an action this browser does not know
      }
    }
  },

  // The position and the playback state as the loop tells them.
  position(m) {
    const s = this.session;
    if (!s) return;
    s.playbackState = m.paused ? 'paused' : 'playing';
    try {
      if (s.setPositionState)
        s.setPositionState({duration: (m.frames * m.frameMs) / 1000, playbackRate: 1,
                            position: (m.frame * m.frameMs) / 1000});
    } catch (e) {
      // a position the browser refuses
    }
  },

  clear() {
    const s = this.session;
    if (!s) return;
    s.metadata = null;
    s.playbackState = 'none';
    for (const action of ['play', 'pause', 'stop', 'seekbackward', 'seekforward', 'seekto']) {
      try {
        s.setActionHandler(action, null);
      } catch (e) {
        // not known here
      }
    }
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
    this.describe();
    this.input.addEventListener('input', () => {
      sorvelSound.setVolume(Number(this.input.value));
      this.describe();
      try {
        localStorage.setItem(this.key, this.input.value);
      } catch (e) {
        // not kept
      }
    });
  },

  // The level for assistive technology, in percent.
  describe() {
    this.input.setAttribute('aria-valuetext', `${Math.round(Number(this.input.value) * 100)} %`);
  },
};

sorvelSound.onstate = (running) => sorvelPage.soundState(running);
sorvelSound.onfail = () => sorvelPage.noOutput();
sorvelVolume.load();
document.addEventListener('keydown', (e) => sorvelPage.key(e, true));
document.addEventListener('keyup', (e) => sorvelPage.key(e, false));
document.addEventListener('fullscreenchange', () => {
  sorvelPage.tellQuiet();
  sorvelPage.showState();
});
document.addEventListener('visibilitychange', () => {
  sorvelPage.tellQuiet();
  sorvelPage.showState();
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
sorvelPage.pauseButton.addEventListener('click', () => sorvelPage.togglePause());
sorvelPage.muteButton.addEventListener('click', () => sorvelPage.toggleMute());
// The seek bar: the pointer (or a finger) drags it, and each value it passes is asked for (the
// player takes the last one at its next pass); the keys are the page's own (key() above).
{
  const bar = sorvelPage.seekBar;
  const release = () => (sorvelPage.dragging = false);
  bar.addEventListener('pointerdown', () => (sorvelPage.dragging = true));
  bar.addEventListener('pointerup', release);
  bar.addEventListener('pointercancel', release);
  bar.addEventListener('change', release);
  bar.addEventListener('input', () => sorvelPage.seek({to: Number(bar.value)}));
}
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
