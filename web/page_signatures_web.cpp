// Writes the web page's table of well-known signatures (page_signatures.js, read by
// page_looks.js) from the player's own (format/signature.cpp), so that the page names the same
// files that the player refuses. Built for node by the web build and run there at build time.
// Usage: sorvel-page-signatures OUTPUT.js
#include "format/signature.h"

#include <cstdio>
#include <string>

namespace {

// A JavaScript string literal holding the bytes as latin1 characters.
std::string page_js_text(const char* bytes, std::size_t count) {
    std::string out = "'";
    for (std::size_t i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x7F && b != '\'' && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
        }
    }
    return out + "'";
}

std::string page_js_part(const signature_part& p) {
    const std::string at = std::to_string(p.at);
    switch (p.rule) {
    case signature_rule::bytes:
        return "{at: " + at + ", bytes: " + page_js_text(p.bytes, p.count) + "}";
    case signature_rule::one_of:
        return "{at: " + at + ", oneOf: " + page_js_text(p.bytes, p.count) + "}";
    case signature_rule::box_size:
        return "{at: " + at + ", boxSize: [" + std::to_string(p.least) + ", " +
               std::to_string(p.most) + ", " + std::to_string(p.step) + "]}";
    }
    return "{}";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sorvel-page-signatures OUTPUT.js\n", stderr);
        return 2;
    }
    std::string js =
        "// Made by the web build from format/signature.cpp (web/page_signatures_web.cpp): the\n"
        "// signatures of well-known formats that the player refuses, for page_looks.js. Each\n"
        "// kind: what such a file is, whether sorvel-encode makes a stream of it, and its parts:\n"
        "// bytes at an offset, one of some bytes at an offset, or a box size at an offset\n"
        "// (big-endian 32 bits: least, most, a multiple of).\n"
        "'use strict';\n\n"
        "const sorvelSignatures = {\n"
        "  head: " +
        std::to_string(signature_head_bytes) + ",\n  kinds: [\n";
    for (std::size_t k = 0; k < signature_kind_count(); ++k) {
        const signature_kind& kind = signature_kind_at(k);
        js += "    {what: " + page_js_text(kind.what, std::char_traits<char>::length(kind.what)) +
              ", video: " + (kind.video ? "true" : "false") + ", parts: [";
        for (std::size_t i = 0; i < kind.part_count; ++i)
            js += (i ? ", " : "") + page_js_part(kind.parts[i]);
        js += "]},\n";
    }
    js += "  ],\n};\n";
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(js.data(), 1, js.size(), out) == js.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
