#!/usr/bin/env python3
"""Turns config/app.json and the built front end (ui/dist) into the C++ source of the application context:
identity, windows, service settings, permissions, the window icon (decoded "/32x32.png"), the program's icon
in every size of ui/art/icons (decoded, and as the PNG file) and every file of the front end, Brotli-compressed. A missing front end embeds no files (with a warning), so the core still
builds before the pages do."""

import argparse
import base64
import hashlib
import json
import os
import subprocess
import sys
import zlib

MIME = {
    ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
    ".json": "application/json", ".svg": "image/svg+xml", ".png": "image/png", ".ico": "image/x-icon",
    ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".webp": "image/webp", ".gif": "image/gif",
    ".woff2": "font/woff2", ".woff": "font/woff", ".ttf": "font/ttf", ".txt": "text/plain",
    ".wasm": "application/wasm", ".map": "application/json",
}


def cpp_string(data: bytes) -> str:
    """A C++ string literal (split over lines) holding exactly `data`; octal escapes never run on."""
    out, line = [], []
    for b in data:
        if 32 <= b < 127 and b not in (34, 92, 63):
            line.append(chr(b))
        else:
            line.append("\\%03o" % b)
        if len(line) >= 120:
            out.append('"' + "".join(line) + '"')
            line = []
    out.append('"' + "".join(line) + '"')
    return "\n    ".join(out)


def cpp_quote(text: str) -> str:
    return cpp_string(text.encode("utf-8"))


def brotli(data: bytes) -> bytes:
    return subprocess.run(["brotli", "-c", "-q", "11"], input=data, stdout=subprocess.PIPE, check=True).stdout


def decode_png_rgba(data: bytes):
    """Width, height and 8-bit straight-alpha RGBA rows of a non-interlaced 8-bit PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, palette, trns = 8, b"", None, None
    width = height = depth = ctype = interlace = None
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, ctype, interlace = body[8], body[9], body[12]
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if depth != 8 or interlace != 0 or ctype not in (0, 2, 3, 4, 6):
        raise ValueError("unsupported PNG layout (depth %s, colour type %s, interlace %s)" % (depth, ctype, interlace))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    for line in rows:
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if ctype == 6:
                out += px
            elif ctype == 2:
                out += px + b"\xff"
            elif ctype == 0:
                out += bytes([px[0]] * 3) + b"\xff"
            elif ctype == 4:
                out += bytes([px[0]] * 3) + px[1:2]
            else:
                k = px[0]
                out += palette[3 * k:3 * k + 3] + bytes([trns[k] if trns and k < len(trns) else 255])
    return width, height, bytes(out)


def size_expr(value):
    return "std::nullopt" if value is None else "Size{%d, %d}" % (value[0], value[1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--config", required=True)
    ap.add_argument("--dist", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--icons", required=True, help="a folder of <n>x<n>.png icons")
    ap.add_argument("--update-endpoint", required=True)
    ap.add_argument("--update-pubkey", required=True)
    ap.add_argument("--test-build", action="store_true",
                    help="let the update settings come from the environment (test programs only)")
    ap.add_argument("--pages-at-start", action="store_true",
                    help="every window's page is made at the start (test programs whose pages act at once)")
    ap.add_argument("--share-service", default="")
    ap.add_argument("--share-address", default="")
    ap.add_argument("--report-address", default="")
    opts = ap.parse_args()

    with open(opts.config, encoding="utf-8") as f:
        cfg = json.load(f)

    files = []
    if os.path.isdir(opts.dist):
        for root, _, names in os.walk(opts.dist):
            for name in names:
                full = os.path.join(root, name)
                files.append(("/" + os.path.relpath(full, opts.dist).replace(os.sep, "/"), full))
        files.sort()
    else:
        print("gen_app_context: warning: %s does not exist; the program embeds no pages" % opts.dist,
              file=sys.stderr)

    o = []
    o.append("// Generated by tools/gen_app_context.py from config/app.json and the built front end. Do not edit.")
    o.append('#include "lib/app_context.hpp"\n')
    o.append("namespace kestrova {\n\nnamespace {\n")

    assets, hashes, icon = [], [], None
    for i, (path, full) in enumerate(files):
        with open(full, "rb") as f:
            data = f.read()
        ext = os.path.splitext(path)[1].lower()
        if ext in (".js", ".mjs"):
            hashes.append("'sha256-%s'" % base64.b64encode(hashlib.sha256(data).digest()).decode())
        if path == "/32x32.png":
            icon = decode_png_rgba(data)
        packed = brotli(data)
        o.append("constexpr char kAsset%d[] =\n    %s;\n" % (i, cpp_string(packed)))
        assets.append((path, MIME.get(ext, "application/octet-stream"), "kAsset%d" % i))
    if icon is not None:
        w, h, rgba = icon
        o.append("constexpr char kIcon[] =\n    %s;\n" % cpp_string(rgba))
    sized = []
    for name in os.listdir(opts.icons):
        if not name.endswith(".png"):
            continue
        with open(os.path.join(opts.icons, name), "rb") as f:
            png = f.read()
        w, h, rgba = decode_png_rgba(png)
        if name != "%dx%d.png" % (w, h):
            raise ValueError("%s holds a %d x %d image" % (name, w, h))
        sized.append((w, h, rgba, png))
    sized.sort()
    for i, (w, h, rgba, png) in enumerate(sized):
        o.append("constexpr char kSizedIcon%d[] =\n    %s;\n" % (i, cpp_string(rgba)))
        o.append("constexpr char kSizedIconPng%d[] =\n    %s;\n" % (i, cpp_string(png)))
    o.append("}  // namespace\n")

    ident = cfg["identity"]
    defaults = cfg["window_defaults"]
    o.append("AppContext build_app_context() {")
    o.append("  AppContext c;")
    o.append("  c.identity = Identity{%s, %s, %s, %s};" % tuple(
        cpp_quote(ident[k]) for k in ("product_name", "version", "identifier", "description")))
    for w in cfg["windows"]:
        props = dict(defaults)
        props.update(w)
        if opts.pages_at_start:
            props["page_on_demand"] = False
        o.append("  {")
        o.append("    WindowSpec w;")
        o.append("    w.label = %s;" % cpp_quote(props["label"]))
        o.append("    w.page = %s;" % cpp_quote(props["page"]))
        o.append("    w.title = %s;" % cpp_quote(props["title"]))
        o.append("    w.inner_size = %s;" % size_expr(props["inner_size"]))
        o.append("    w.min_inner_size = %s;" % size_expr(props.get("min_inner_size")))
        o.append("    w.max_inner_size = %s;" % size_expr(props.get("max_inner_size")))
        for flag in ("centered", "resizable", "decorations", "transparent", "always_on_top", "skip_taskbar",
                     "visible", "maximized", "fullscreen", "focus", "focusable", "minimizable", "maximizable",
                     "closable", "shadow", "drag_drop", "page_on_demand"):
            o.append("    w.%s = %s;" % (flag, "true" if props[flag] else "false"))
        o.append("    c.windows.push_back(std::move(w));")
        o.append("  }")
    services = cfg["services"]
    for scheme in services["deep_links"]["desktop"]["schemes"]:
        o.append("  c.url_schemes.push_back(%s);" % cpp_quote(scheme))
    for endpoint in services["updater"]["endpoints"]:
        endpoint = endpoint.replace("@UPDATE_ENDPOINT@", opts.update_endpoint)
        # An empty endpoint names no update server: a check then fails.
        if endpoint:
            o.append("  c.update_endpoints.push_back(%s);" % cpp_quote(endpoint))
    o.append("  c.update_pubkey = %s;" % cpp_quote(services["updater"]["pubkey"].replace("@UPDATE_PUBKEY@",
                                                                                       opts.update_pubkey)))
    if opts.test_build:
        o.append("  c.update_settings_from_environment = true;")
    o.append("  c.servers.share_service = %s;" % cpp_quote(opts.share_service))
    o.append("  c.servers.share_address = %s;" % cpp_quote(opts.share_address))
    o.append("  c.servers.report_address = %s;" % cpp_quote(opts.report_address))
    for h in hashes:
        o.append("  c.script_hashes.push_back(%s);" % cpp_quote(h))
    for label, sets in cfg["permissions"].items():
        o.append("  {")
        o.append("    std::vector<Grant>& g = c.permissions[%s];" % cpp_quote(label))
        for set_name in sets:
            for entry in cfg["permission_sets"][set_name]:
                if isinstance(entry, str):
                    o.append("    g.push_back(Grant{%s, std::nullopt});" % cpp_quote(entry))
                else:
                    scope = ", ".join(cpp_quote(p) for p in entry["scope"])
                    o.append("    g.push_back(Grant{%s, std::vector<std::string>{%s}});" % (
                        cpp_quote(entry["command"]), scope))
        o.append("  }")
    if icon is not None:
        o.append("  c.icon = Icon{%d, %d, std::string_view(kIcon, sizeof kIcon - 1), {}};" % (icon[0], icon[1]))
    for i, (w, h, _, _) in enumerate(sized):
        o.append("  c.icons.push_back(Icon{%d, %d, std::string_view(kSizedIcon%d, sizeof kSizedIcon%d - 1), "
                 "std::string_view(kSizedIconPng%d, sizeof kSizedIconPng%d - 1)});" % (w, h, i, i, i, i))
    for path, mime, name in assets:
        o.append("  c.assets.push_back(Asset{%s, %s, std::string_view(%s, sizeof %s - 1)});" % (
            cpp_quote(path), cpp_quote(mime), name, name))
    o.append("  return c;")
    o.append("}\n\n}  // namespace kestrova")

    text = "\n".join(o) + "\n"
    try:
        with open(opts.out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(opts.out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
