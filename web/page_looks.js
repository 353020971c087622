// What a file looks like before it is played: a stream has no header, so any file plays, and a
// picture, a video or an archive plays as loud noise. A file that begins with the signature of a
// well-known format is named here, so that the page can say so first.
'use strict';

const sorvelLooks = {
  // Each: the bytes (as latin1 text) that must stand at the given offsets, what such a file is,
  // and whether it is a video (which sorvel-encode can make a stream of).
  kinds: [
    {at: [[0, '\x89PNG']], what: 'a PNG picture'},
    {at: [[0, '\xFF\xD8\xFF']], what: 'a JPEG picture'},
    {at: [[0, 'GIF8']], what: 'a GIF picture'},
    {at: [[0, 'RIFF'], [8, 'WAVE']], what: 'a WAV sound file'},
    {at: [[0, 'RIFF'], [8, 'AVI ']], what: 'an AVI video', video: true},
    {at: [[4, 'ftyp']], what: 'an MP4 or MOV video', video: true},
    {at: [[0, '\x1A\x45\xDF\xA3']], what: 'a Matroska or WebM video', video: true},
    {at: [[0, 'OggS']], what: 'an Ogg sound or video file', video: true},
    {at: [[0, 'PK\x03\x04']], what: 'a ZIP archive'},
    {at: [[0, '%PDF']], what: 'a PDF document'},
  ],
  head: 12, // bytes read: enough for every signature above

  // The kind that the first bytes show, or null.
  match(bytes) {
    const has = ([offset, text]) => [...text].every(
      (ch, i) => offset + i < bytes.length && bytes[offset + i] === ch.charCodeAt(0));
    return this.kinds.find((k) => k.at.every(has)) || null;
  },

  // Resolves to the kind of a Blob, or null (also when it cannot be read: the player then says
  // what went wrong).
  of(blob) {
    return blob.slice(0, this.head).arrayBuffer()
        .then((b) => this.match(new Uint8Array(b)), () => null);
  },

  // What the page says about a file of that kind.
  warning(name, kind) {
    return `${name} looks like ${kind.what}, not a stream: it would play as noise.` +
           (kind.video ? ' sorvel-encode makes streams from videos.' : '');
  },
};
