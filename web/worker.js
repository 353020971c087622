// The worker's side of the web player, put before the compiled player (--pre-js). The player's
// main runs in this Web Worker, so that its loop can block (emscripten_sleep) and read the stream
// lazily (WORKERFS over the page's File or Blob) without holding up the page. The picture goes
// straight to the page's canvas, handed over as an OffscreenCanvas.
//
// Page to worker:
//   {type: 'start', file, name, sound, visible, canvas, width, height, size}
//                                                 mount file (a Blob, or null) as name, run main;
//                                                 canvas: the page's, an OffscreenCanvas; width,
//                                                 height: the size to paint at (0: the source's);
//                                                 with size and no file, a stream of size bytes
//                                                 that comes in 'data' messages as it downloads
//   {type: 'data', bytes}, {type: 'data-end'}     the downloading stream's next bytes, its end
//                                                 (short of size when the download failed)
//   {type: 'size', width, height}                 paint at this size from now on
//   {type: 'key', vk, down, repeat}               a key event for the screen
//   {type: 'visible', value}                      the page was shown or hidden
//   {type: 'quiet', value}                        the page shows the loop's position (false) or
//                                                 not (true: full screen, hidden): when quiet, the
//                                                 next frame played on is not told, every other
//                                                 change is; the state as it stands is told when
//                                                 the quiet ends
//   {type: 'queued', id, end, heard, running}     buffer id ends at audio time end; the clock
//   {type: 'clock', heard, running}               the audio time heard now, and whether it moves
//                                                 (also sent unasked when the sound stops or goes on)
//   {type: 'seek', by | to | at}                  a seek by seconds, to a frame or to a time in
//                                                 seconds (the last one asked for is taken at the
//                                                 loop's next pass)
// Worker to page:
//   {type: 'ready'}, {type: 'screen-open', title, width, height}, {type: 'frame'} (painted),
//   {type: 'screen-close'}, {type: 'print', text}, {type: 'sound-open', rate},
//   {type: 'sound', id, samples}, {type: 'clock?'}, {type: 'sound-reset'}, {type: 'sound-close'},
//   {type: 'sound-pause', paused} (hold the sound scheduled, or play it on),
//   {type: 'state', frame, frames, paused, frameMs, have} (what the loop shows, when it changes:
//   the frame on screen and the stream's frames, -1 for input that cannot seek; the frames that
//   have come of a stream still downloading; while quiet, not for the next frame played on),
//   {type: 'exit', status}
var sorvelWorker = {
  visible: true,
  sound: false,
  keys: [], // key events not yet taken by the screen: {vk, down, repeat}
  ready: false,
  pending: null, // a start that came before the runtime was ready
  // Audio clock: the page's last report, when it came (worker ms) and whether it was moving.
  ends: new Map(), // buffer id -> audio time at which it has been heard to the end
  heard: 0,
  heardAt: 0,
  running: false,
  askedAt: -1, // when the clock was last asked for and not yet answered; -1 for none
  // How old a report may get before the ring's polls ask for a new one: a little over a frame,
  // since the answer to every buffer posted brings one (a question and its answer at every
  // poll would wake the page's main thread about 25 times a second for nothing).
  clockEveryMs: 90,
  clockHoldMs: 100, // how far past a report the worker's own clock may carry it
  paused: false, // the loop is paused, as it told last
  told: null, // the loop's state as last posted to the page
  seen: null, // the loop's state as it told last (posted or not)
  quiet: false, // the page does not show the loop's position: frames played on are not posted
  seek: null, // the seek the page asked for last and the loop has not taken: {by}, {to} or {at}
  view: null, // the page's canvas
  context: null,
  image: null,
  paintWidth: 0, // the size the page asks the picture to be painted at; 0: the source's
  paintHeight: 0,
  // A stream that downloads while it plays: its parts as they came, how many bytes, and whether
  // the download has ended (every byte that will come has).
  parts: [],
  partCursor: {index: 0, at: 0}, // the part the last read began in, and its first byte's place
  arrived: 0,
  ended: false,
  size: -1, // the downloading stream's size; -1 for a stream that is all there

  post: function (message, transfer) {
    postMessage(message, transfer || []);
  },

  // WORKERFS reads the Blob synchronously at every read, and stdio asks for each frame in two
  // reads (the frame and its own small buffer after it), each a FileReaderSync call that costs
  // milliseconds. The stream is read instead a chunk at a time from where a read misses, and
  // reads are served from the chunk: one Blob read in readAheadBytes, one chunk kept at a time.
  readAheadBytes: 1 << 20,
  chunk: {node: null, start: 0, bytes: new Uint8Array(0)},

  readAhead: function (stream, buffer, offset, length, position) {
    var node = stream.node, c = sorvelWorker.chunk;
    if (position >= node.size) return 0;
    length = Math.min(length, node.size - position);
    if (node.contents.downloading) return sorvelWorker.readArrived(buffer, offset, length, position);
    if (c.node !== node || position < c.start || position + length > c.start + c.bytes.length) {
      var end = Math.min(node.size, position + Math.max(length, sorvelWorker.readAheadBytes));
      c.bytes = new Uint8Array(WORKERFS.reader.readAsArrayBuffer(node.contents.slice(position, end)));
      c.node = node;
      c.start = position;
    }
    buffer.set(c.bytes.subarray(position - c.start, position - c.start + length), offset);
    return length;
  },

  // Reads from the parts that have come; bytes that have not (a download that failed) read as
  // the end of the stream. The loop waits for a frame's bytes before it reads them (waitArrived).
  // Parts are only ever added, so a read starts from the part the last one began in (reads go
  // forward) instead of walking every part from the first.
  readArrived: function (buffer, offset, length, position) {
    var done = 0, c = this.partCursor, i = 0, at = 0;
    if (position >= c.at) {
      i = c.index;
      at = c.at;
    }
    for (; i < this.parts.length && done < length; ++i) {
      var p = this.parts[i], end = at + p.length;
      if (end > position + done) {
        if (done === 0) {
          c.index = i;
          c.at = at;
        }
        var from = position + done - at, n = Math.min(p.length - from, length - done);
        buffer.set(p.subarray(from, from + n), offset + done);
        done += n;
      }
      at = end;
    }
    return done;
  },

  // Whether the bytes up to end have come (or the download has ended).
  hasArrived: function (end) {
    return this.size < 0 || this.ended || this.arrived >= Math.min(end, this.size);
  },

  start: function (m) {
    this.sound = m.sound;
    this.visible = m.visible;
    this.view = m.canvas;
    this.paintWidth = m.width || 0;
    this.paintHeight = m.height || 0;
    WORKERFS.stream_ops.read = this.readAhead;
    FS.mkdir('/stream');
    if (m.file) FS.mount(WORKERFS, {blobs: [{name: m.name, data: m.file}]}, '/stream');
    else if (m.size !== undefined) {
      this.size = m.size;
      FS.mount(WORKERFS, {blobs: [{name: m.name, data: {size: m.size, downloading: true}}]},
               '/stream');
    }
    FS.chdir('/stream');
    callMain([m.name]);
  },

  clock: function (m) {
    this.heard = m.heard;
    this.running = m.running;
    this.heardAt = performance.now();
    this.askedAt = -1;
  },

  screenOpen: function (title, rgba, width, height) {
    this.view.width = width;
    this.view.height = height;
    if (!this.paintWidth) {
      this.paintWidth = width;
      this.paintHeight = height;
    }
    this.context = this.view.getContext('2d', {alpha: false});
    this.image = null;
    this.post({type: 'screen-open', title: title, width: width, height: height});
  },

  // The picture reaches the page's canvas when this task ends (the loop's next sleep). The image
  // is a view on the player's RGBA buffer of that size: the memory never grows, so a view stays
  // valid while its buffer lives; it is made again when the size or the buffer changes.
  screenPaint: function (rgba, width, height) {
    var im = this.image;
    if (!im || im.width !== width || im.height !== height || im.data.byteOffset !== rgba) {
      this.image = im = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
    }
    if (this.view.width !== width || this.view.height !== height) {
      this.view.width = width;
      this.view.height = height;
    }
    this.context.putImageData(im, 0, 0);
    this.post({type: 'frame'});
  },

  screenClose: function () {
    this.context = this.image = null;
    this.post({type: 'screen-close'});
  },

  waveOpen: function (rate) {
    if (!this.sound) return false;
    this.ends.clear();
    this.post({type: 'sound-open', rate: rate});
    return true;
  },

  waveWrite: function (id, samples) {
    this.post({type: 'sound', id: id, samples: samples}, [samples.buffer]);
  },

  // Heard to its end: the last report, carried on by this worker's clock for at most
  // clockHoldMs while the page said the clock moves.
  waveHeard: function (id) {
    var end = this.ends.get(id);
    if (end === undefined) return false;
    var since = this.running ? Math.min(performance.now() - this.heardAt, this.clockHoldMs) : 0;
    if (this.heard + since / 1000 < end) return false;
    this.ends.delete(id);
    return true;
  },

  // Milliseconds until buffer id can have been heard; -1 when its end is not known yet, and a day
  // while the clock stands still (the ring then sleeps its longest between polls).
  waveDueMs: function (id) {
    var end = this.ends.get(id);
    if (end === undefined) return -1;
    if (!this.running) return 86400000;
    var since = Math.min(performance.now() - this.heardAt, this.clockHoldMs);
    return Math.max(0, Math.ceil((end - this.heard) * 1000 - since));
  },

  // Called at every poll of the ring: asks for the clock when the last report has aged, or when
  // a question went unanswered for a long time.
  wavePoll: function () {
    var now = performance.now();
    if (this.askedAt >= 0 ? now - this.askedAt < 500 : now - this.heardAt < this.clockEveryMs)
      return;
    this.askedAt = now;
    this.post({type: 'clock?'});
  },

  remoteTell: function (frame, frames, paused, frameMs, frameBytes) {
    this.paused = paused;
    var have = this.size < 0 || this.ended ? frames : Math.floor(this.arrived / frameBytes);
    var t = this.seen;
    if (t && t.frame === frame && t.frames === frames && t.paused === paused && t.have === have)
      return;
    var next = t && t.frame + 1 === frame && t.frames === frames && t.paused === paused &&
               t.have === have;
    this.seen = {type: 'state', frame: frame, frames: frames, paused: paused, frameMs: frameMs,
                 have: have};
    if (!this.quiet || !next) this.tellSeen();
  },

  tellSeen: function () {
    if (!this.seen || this.seen === this.told) return;
    this.told = this.seen;
    this.post(this.told);
  },

  takeSeek: function () {
    var s = this.seek;
    this.seek = null;
    return s;
  },

  wavePause: function (paused) {
    this.post({type: 'sound-pause', paused: paused});
  },

  waveReset: function () {
    this.ends.clear();
    this.post({type: 'sound-reset'});
  },

  waveClose: function () {
    this.post({type: 'sound-close'});
  },
};

// Module is declared by the compiled code that follows; these settings are read from it.
Object.assign(Module, {
  noInitialRun: true,
  print: function (text) {
    sorvelWorker.post({type: 'print', text: text});
  },
  printErr: function (text) {
    console.warn(text);
  },
  onRuntimeInitialized: function () {
    sorvelWorker.ready = true;
    sorvelWorker.post({type: 'ready'});
    if (sorvelWorker.pending) sorvelWorker.start(sorvelWorker.pending);
  },
  onExit: function (status) {
    sorvelWorker.post({type: 'exit', status: status});
  },
  onAbort: function (what) {
    sorvelWorker.post({type: 'exit', status: -1, error: String(what)});
  },
});

onmessage = function (e) {
  var m = e.data, w = sorvelWorker;
  switch (m.type) {
  case 'start':
    if (w.ready) w.start(m);
    else w.pending = m;
    break;
  case 'key':
    w.keys.push({vk: m.vk, down: m.down, repeat: m.repeat === true});
    break;
  case 'visible':
    w.visible = m.value;
    break;
  case 'quiet':
    w.quiet = m.value;
    if (!w.quiet) w.tellSeen();
    break;
  case 'size':
    w.paintWidth = m.width;
    w.paintHeight = m.height;
    break;
  case 'data':
    w.parts.push(m.bytes);
    w.arrived += m.bytes.length;
    break;
  case 'data-end':
    w.ended = true;
    break;
  case 'queued':
    w.ends.set(m.id, m.end);
    w.clock(m);
    break;
  case 'clock':
    w.clock(m);
    break;
  case 'seek':
    w.seek = m.to !== undefined ? {to: m.to} : m.at !== undefined ? {at: m.at} : {by: m.by};
    break;
  }
};
