// The picture's size and place on the page: as large as the stage allows, centred. Where a whole
// number of device pixels for each of the picture's pixels comes near the largest size that fits
// (wholeShare of it), the canvas keeps the picture's own size and the browser scales it
// nearest-neighbour (image-rendering: pixelated), every pixel the same size. Elsewhere (a phone's
// width, a small window) the picture fills the stage: the canvas gets the stage's size in device
// pixels and the player paints it at that size itself, both colour sets of every fat pixel on
// equal rows (screen_scale_paint), shown 1:1.
'use strict';

const sorvelFit = {
  wholeShare: 0.85,
  // The largest picture painted at device size (4 bytes a pixel of the player's fixed heap);
  // larger ones take the whole factor, which fills a stage that large to within a few per cent.
  mostPixels: 4 << 20,

  // Device pixels for each of the picture's pixels, for a room of roomW x roomH device pixels.
  // A whole factor is taken only where it makes a whole number of CSS pixels each way (ratio):
  // a canvas of a fractional CSS size is drawn a device row longer or shorter than its size.
  scale(roomW, roomH, width, height, ratio) {
    const most = Math.min(roomW / width, roomH / height);
    const whole = Math.floor(most);
    const css = (size) => this.isWhole((size * whole) / ratio);
    if (whole >= 1 && (whole / most >= this.wholeShare && css(width) && css(height) ||
                       most * width * most * height > this.mostPixels))
      return whole;
    return most;
  },

  isWhole(v) {
    return Math.abs(v - Math.round(v)) < 1e-6;
  },

  // The offset in device pixels that centres size in room, moved back by up to a few device
  // pixels to where it is a whole number of CSS pixels as well: Firefox lays a canvas at half a
  // CSS pixel (a whole device pixel at a ratio of 2) out a device pixel further on.
  offset(room, size, ratio) {
    const centre = Math.max(0, Math.floor((room - size) / 2));
    for (let d = centre; d >= Math.max(0, centre - 8); --d)
      if (Number.isInteger(d / ratio)) return d;
    return centre;
  },

  // A size in device pixels made smaller by up to a few device pixels where that makes it a whole
  // number of CSS pixels too: a canvas of a fractional CSS size is drawn a device row longer or
  // shorter than its own (seen in Chromium at a ratio of 3), which would double or drop a row.
  snap(size, ratio) {
    for (let d = size; d >= Math.max(1, size - 8); --d)
      if (this.isWhole(d / ratio)) return d;
    return size;
  },

  // Sizes and places canvas (showing a picture of width x height pixels) in its parent, in CSS
  // pixels that are a whole number of device pixels from the parent's corner. Returns the size to
  // paint the picture at: its own at a whole factor, else the canvas's in device pixels.
  apply(canvas, width, height) {
    const stage = canvas.parentElement, room = stage.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const roomW = Math.round(room.width * ratio), roomH = Math.round(room.height * ratio);
    const s = this.scale(roomW, roomH, width, height, ratio);
    const whole = Number.isInteger(s);
    const fill = (size) => this.snap(Math.max(1, Math.floor(size * s + 1e-9)), ratio);
    const w = whole ? width * s : fill(width), h = whole ? height * s : fill(height);
    const style = canvas.style;
    style.width = w / ratio + 'px';
    style.height = h / ratio + 'px';
    style.left = this.offset(roomW, w, ratio) / ratio + 'px';
    style.top = this.offset(roomH, h, ratio) / ratio + 'px';
    style.visibility = 'visible';
    return whole ? {width, height} : {width: w, height: h};
  },
};
