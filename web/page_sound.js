// The page's sound: plays the player's buffers (a frame's sound each, stream_audio_bytes of
// format/constants.h; unsigned 8-bit, 128 = silence) on one AudioContext, each an AudioBuffer
// started exactly where the one before ends, through one GainNode (the volume), and tells the
// worker the audio clock of what is heard. Runs only on messages from the worker and the
// context's own events, never on a timer, so a hidden page (whose timers the browser slows down)
// keeps the sound going.
//
// The clock of what is heard stands still while the context does not run (suspended by the
// browser, or rendering nothing): the player's loop then waits on its buffers, and both go on
// together when the context runs again.
'use strict';

const sorvelSound = {
  context: null,
  gain: null, // every buffer plays through it; its gain is the volume
  volume: 1, // 1 leaves the samples as they are
  muted: false, // the gain is 0 whatever the volume
  holding: false, // the player is paused: the page suspended the context itself
  rate: 8000, // stream_sample_rate (format/constants.h) until open() takes the player's own
  next: 0, // audio time at which the next buffer starts; 0 before the first
  lead: 0.05, // how far ahead of the render position a new run of buffers starts (s)
  // Scheduled and not seen to end at the last play(), for a reset: source -> the audio time at
  // which it ends.
  sources: new Map(),
  held: 0, // the audio time heard, as last worked out while the context ran
  startedAt: 0, // performance time at which the context last began to run
  moving: false, // the last heard() came from a running output
  freshWaitMs: 1000, // how long heard() waits for a new output position after a start
  // Output reports whose time moves while their position stands still (Firefox: the time is that
  // of the call less the output latency, the position moves once a rendered block, about every
  // 20 ms). Carried on by their time they would give the render position, in steps; such a
  // position is taken instead as it stood when it was new: the largest lead of position over the
  // page's clock seen in the last leadMs (each sighting is a lower bound, the one just after a new
  // block the closest).
  liveStamps: false,
  lastStamp: null, // the report seen last: {contextTime, performanceTime}
  leads: [], // [performance time, position less performance time (s)] since the start, newest last
  leadMs: 1000,
  // Firefox's page process now and then deadlocks when the page asks the output about its
  // position or latency (getOutputTimestamp, outputLatency, baseLatency) while the output starts.
  // For quietS of rendering after each start the page asks it nothing: what is heard is the render
  // position less assumedLatency, more than any output latency seen here (Chromium 72 ms with the
  // playback hint, Firefox about 35 ms), so that no buffer counts as heard before it is.
  // Firefox (told by navigator.getAutoplayPolicy, which it alone has) deadlocked at the first
  // question after that time too (1 hang in 40 headful starts under load, 2.08 s in; none in 80
  // without any question): there the page never asks, and what is heard is the render position
  // less quietLatency, its output latency as seen here (35 ms through PulseAudio).
  quietS: 2,
  assumedLatency: 0.15,
  neverAsk: typeof navigator !== 'undefined' && Boolean(navigator.getAutoplayPolicy),
  quietLatency: 0.035,
  runFrom: 0, // the render position at which the context last began to run
  onstate: null, // called when the context starts or stops running
  onfail: null, // called when the browser says that the context has no output (Chromium)

  // The AudioContext, made on first use; null where the browser has none. It may still be
  // suspended until the user makes a gesture on the page.
  ensure() {
    if (!this.context) {
      // At the stream's own rate and the browser's longest output buffer: the context renders
      // 8000 samples a second in few blocks (the browser resamples once, on output), which costs a
      // fraction of rendering at the device's rate in 128-sample blocks. The player keeps its
      // pace by the clock of what is heard, so the longer output latency costs no sync.
      let c = null;
      for (const options of [{latencyHint: 'playback', sampleRate: this.rate}, {}]) {
        try {
          c = new AudioContext(options);
          break;
        } catch (e) {
          // next
        }
      }
      if (!c) return null;
      this.context = c;
      this.gain = c.createGain();
      this.gain.gain.value = this.muted ? 0 : this.volume;
      this.gain.connect(c.destination);
      this.startedAt = performance.now();
      // Chromium fires error on a context whose output device fails or cannot be had; others say
      // nothing, and a context that never runs is all the page sees there.
      c.addEventListener('error', () => {
        if (this.onfail) this.onfail();
      });
      c.addEventListener('statechange', () => {
        if (c.state === 'running') {
          this.startedAt = performance.now();
          this.runFrom = c.currentTime;
          this.leads = [];
        }
        if (this.onstate) this.onstate(c.state === 'running');
      });
    }
    return this.context;
  },

  running() {
    return this.context !== null && this.context.state === 'running';
  },

  // Whether the browser lets the context start without a gesture: true or false where it says
  // (navigator.getAutoplayPolicy, Firefox), null where it does not.
  allowed() {
    if (!navigator.getAutoplayPolicy || !this.context) return null;
    try {
      return navigator.getAutoplayPolicy(this.context) === 'allowed';
    } catch (e) {
      return null;
    }
  },

  // Asks the context to run; resolves true once it runs, false if it does not within ms (which
  // may be Infinity: until it runs).
  resume(ms) {
    const c = this.ensure();
    if (!c) return Promise.resolve(false);
    if (c.state === 'running') return Promise.resolve(true);
    return new Promise((done) => {
      const check = () => {
        if (c.state !== 'running') return;
        clearTimeout(timer);
        c.removeEventListener('statechange', check);
        done(true);
      };
      const timer = ms === Infinity ? 0 : setTimeout(() => {
        c.removeEventListener('statechange', check);
        done(c.state === 'running');
      }, ms);
      c.addEventListener('statechange', check);
      c.resume().then(check, () => {});
    });
  },

  // Volume from 0 to 1, in a short ramp so that a step makes no click.
  setVolume(v) {
    this.volume = v;
    this.applyGain();
  },

  setMuted(muted) {
    this.muted = muted;
    this.applyGain();
  },

  applyGain() {
    if (!this.gain) return;
    const v = this.muted ? 0 : this.volume;
    const g = this.gain.gain, now = this.context.currentTime;
    g.cancelScheduledValues(now);
    g.setValueAtTime(g.value, now);
    g.linearRampToValueAtTime(v, now + 0.02);
  },

  // The player paused or goes on: what is scheduled is held by suspending the context (its clock
  // stands still, and with it the player's loop) and plays on when it runs again.
  hold(paused) {
    this.holding = paused;
    const c = this.context;
    if (!c) return;
    if (paused) c.suspend().catch(() => {});
    else c.resume().catch(() => {});
  },

  open(rate) {
    this.rate = rate;
    this.reset();
  },

  // The audio time being heard now: the output position where the browser reports one, carried
  // on by the time since the report, else the render position less the output latency. Never
  // beyond what has been rendered, never backwards, and standing still while the context does not
  // run. Just after the context begins to run the browser's report is the one from before (over a
  // suspension), or none yet (Chromium then reports the render position as heard): the clock
  // stands still until a new report comes, for at most freshWaitMs, then takes the render
  // position less the latency.
  // moving says whether the value came from a running output (the worker carries it on by its
  // own clock only then). For quietS after a start it is the render position less
  // assumedLatency, the output asked nothing.
  heard() {
    const c = this.context;
    this.moving = false;
    if (!c || c.state !== 'running') return this.held;
    if (this.neverAsk || c.currentTime < this.runFrom + this.quietS) {
      this.moving = true;
      const latency = this.neverAsk ? this.quietLatency : this.assumedLatency;
      this.held = Math.max(this.held, c.currentTime - latency);
      return this.held;
    }
    const stamp = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
    const now = performance.now();
    let t;
    if (stamp && stamp.performanceTime >= this.startedAt) {
      const last = this.lastStamp;
      if (last && stamp.contextTime === last.contextTime &&
          stamp.performanceTime !== last.performanceTime)
        this.liveStamps = true;
      this.lastStamp = {contextTime: stamp.contextTime, performanceTime: stamp.performanceTime};
      if (this.liveStamps)
        t = now / 1000 + this.outputLead(now, stamp.contextTime - now / 1000);
      else
        t = stamp.contextTime + Math.max(0, now - stamp.performanceTime) / 1000;
    } else if (!stamp || now - this.startedAt > this.freshWaitMs) {
      t = c.currentTime - (c.outputLatency || c.baseLatency || 0);
    } else {
      return this.held;
    }
    this.moving = true;
    this.held = Math.max(this.held, Math.min(t, c.currentTime));
    return this.held;
  },

  // Adds a sighting of the output position's lead over the page's clock; the largest of the last
  // leadMs.
  outputLead(now, seen) {
    const leads = this.leads;
    leads.push([now, seen]);
    while (leads[0][0] < now - this.leadMs) leads.shift();
    let most = seen;
    for (const [, l] of leads) most = Math.max(most, l);
    return most;
  },

  // The clock for the worker: the audio time heard, and whether it moves.
  clock() {
    const heard = this.heard();
    return {heard: heard, running: this.moving};
  },

  // Schedules one buffer after the ones before; the audio time at which it ends.
  play(samples) {
    const c = this.context;
    const buffer = c.createBuffer(1, samples.length, this.rate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) channel[i] = (samples[i] - 128) / 128;
    const source = c.createBufferSource();
    source.buffer = buffer;
    source.connect(this.gain);
    // After an underrun (or at the start) a new run begins a little ahead of the render position.
    if (this.next < c.currentTime + 0.005) this.next = c.currentTime + this.lead;
    source.start(this.next);
    this.next += samples.length / this.rate;
    // The ones that have ended are dropped here, by their end, rather than at their ended event: a
    // task on the page for every buffer otherwise.
    for (const [s, end] of this.sources)
      if (end <= c.currentTime) this.sources.delete(s);
    this.sources.set(source, this.next);
    return this.next;
  },

  // Stops everything scheduled; a context held for a pause runs again.
  reset() {
    if (this.holding) this.hold(false);
    for (const s of this.sources.keys()) s.stop();
    this.sources.clear();
    this.next = 0;
  },
};
