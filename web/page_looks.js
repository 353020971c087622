// What a file looks like before it is played: a stream has no header, so any file plays, and a
// picture, a video or an archive plays as loud noise. A file that begins with the signature of a
// well-known format is named here, so that the page can say so first.
'use strict';

const sorvelLooks = {
  // Each: what such a file is, whether it is a video (which sorvel-encode can make a stream of),
  // and the parts of its signature. The table is the player's own, written by the web build into
  // page_signatures.js (format/signature.cpp).
  kinds: sorvelSignatures.kinds,
  head: sorvelSignatures.head, // bytes read: enough for every signature

  // The kind that the first bytes show, or null.
  match(bytes) {
    const at = (i) => (i < bytes.length ? bytes[i] : -1);
    const holds = (part) => {
      if (part.bytes !== undefined)
        return [...part.bytes].every((ch, i) => at(part.at + i) === ch.charCodeAt(0));
      if (part.oneOf !== undefined)
        return [...part.oneOf].some((ch) => at(part.at) === ch.charCodeAt(0));
      if (part.at + 4 > bytes.length) return false;
      const [least, most, step] = part.boxSize;
      const size = [0, 1, 2, 3].reduce((n, i) => n * 256 + bytes[part.at + i], 0);
      return size >= least && size <= most && size % step === 0;
    };
    return this.kinds.find((k) => k.parts.every(holds)) || null;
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
