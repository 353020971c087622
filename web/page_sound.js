// The page's sound: plays the player's buffers (a frame's sound each, stream_audio_bytes of
// format/constants.h; unsigned 8-bit, 128 = silence) on one AudioContext, each an AudioBuffer
// started exactly where the one before ends, and tells the worker the audio clock of what is
// heard. Runs only on messages from the worker, never on a timer, so a hidden page (whose timers
// the browser slows down) keeps the sound going.
'use strict';

const sorvelSound = {
  context: null,
  rate: 8000, // stream_sample_rate (format/constants.h) until open() takes the player's own
  next: 0, // audio time at which the next buffer starts; 0 before the first
  lead: 0.05, // how far ahead of the render position a new run of buffers starts (s)
  sources: new Set(), // scheduled and not yet ended, for a reset

  // The AudioContext, made on first use; null where the browser has none. It may still be
  // suspended until the user makes a gesture on the page.
  ensure() {
    if (!this.context) {
      try {
        this.context = new AudioContext();
      } catch (e) {
        return null;
      }
    }
    return this.context;
  },

  running() {
    return this.context !== null && this.context.state === 'running';
  },

  open(rate) {
    this.rate = rate;
    this.reset();
  },

  // The audio time being heard now: the output position where the browser reports one, else the
  // render position less the output latency.
  heard() {
    const c = this.context;
    if (!c) return 0;
    const stamp = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0)
      return stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
    return c.currentTime - (c.outputLatency || c.baseLatency || 0);
  },

  clock() {
    return {heard: this.heard(), running: this.running()};
  },

  // Schedules one buffer after the ones before; the audio time at which it ends.
  play(samples) {
    const c = this.context;
    const buffer = c.createBuffer(1, samples.length, this.rate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) channel[i] = (samples[i] - 128) / 128;
    const source = c.createBufferSource();
    source.buffer = buffer;
    source.connect(c.destination);
    // After an underrun (or at the start) a new run begins a little ahead of the render position.
    if (this.next < c.currentTime + 0.005) this.next = c.currentTime + this.lead;
    source.start(this.next);
    this.next += samples.length / this.rate;
    this.sources.add(source);
    source.onended = () => this.sources.delete(source);
    return this.next;
  },

  // Stops everything scheduled.
  reset() {
    for (const s of this.sources) {
      s.onended = null;
      s.stop();
    }
    this.sources.clear();
    this.next = 0;
  },
};
