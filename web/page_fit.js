// The picture's size and place on the page: every pixel of the picture a whole number of device
// pixels across and down, as large as the stage allows, centred. The browser scales the canvas
// nearest-neighbour (image-rendering: pixelated), so at a whole factor every pixel comes out the
// same size, and the alternating rows of the picture (two framebuffer rows each: the two rows of
// a fat pixel) stay even stripes. On a stage smaller than the picture the factor is a half (each
// of those rows one device row) or a quarter (each fat pixel one device pixel).
'use strict';

const sorvelFit = {
  // Device pixels for each of the picture's pixels, for a room of roomW x roomH device pixels.
  scale(roomW, roomH, width, height) {
    const most = Math.min(roomW / width, roomH / height);
    if (most >= 1) return Math.floor(most);
    for (const part of [0.5, 0.25])
      if (most >= part) return part;
    return most; // smaller than a fat pixel to a device pixel: as large as it fits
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

  // Sizes and places canvas (width x height pixels) in its parent, in CSS pixels that are a whole
  // number of device pixels from the parent's corner.
  apply(canvas, width, height) {
    const stage = canvas.parentElement, room = stage.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const roomW = Math.round(room.width * ratio), roomH = Math.round(room.height * ratio);
    const s = this.scale(roomW, roomH, width, height);
    const w = Math.round(width * s), h = Math.round(height * s);
    const style = canvas.style;
    style.width = w / ratio + 'px';
    style.height = h / ratio + 'px';
    style.left = this.offset(roomW, w, ratio) / ratio + 'px';
    style.top = this.offset(roomH, h, ratio) / ratio + 'px';
    style.visibility = 'visible';
  },
};
