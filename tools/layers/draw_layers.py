#!/usr/bin/env python3
"""Draws the layers of the game and the #include arrows between them, from the real sources, as an SVG.

Each box is a layer and what it owns; each arrow says that one layer's sources include a header of another.
An arrow that points up is drawn red (the include check fails on it). The picture holds only the structure
(which layers, which arrows), not counts of files or lines, so it goes stale only when the structure changes,
and --check can hold it to the tree.

usage: draw_layers.py [OUT.svg]          writes the picture (default: docs/layers.svg of this repository)
       draw_layers.py --check [SVG]      exits 1 when the picture differs from what the tree draws
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_includes as ci  # noqa: E402  (the same reading of includes as the check)

# Drawn top to bottom; core and platform share the bottom row.
ROWS = [["app"], ["ui"], ["services"], ["rules"], ["state"], ["core", "platform"]]
OWNS = {
    "app": "front ends: desktop window, web page, pairfall-sim",
    "ui": "screens, popups, scene content, GameApp, state JSON, statics list",
    "services": "online services",
    "rules": "GCtr and its play rules; tiles mirror the model",
    "state": "store DT and saves, startup, FScript, audio",
    "core": "board model, path finder, gravity, tables",
    "platform": "engine stand-in, renderer, sound, headless",
}
W, H, GAP_Y, LEFT = 430, 64, 46, 40
LANE = 26  # spacing of the lanes that arrows skipping a layer run down, right of the boxes


def graph(root):
    """(files and lines per layer, include counts per (from, to) pair of layers)."""
    sizes, edges = {}, {}
    for layer in ci.ORDER:
        files = list(ci.source_files(root, layer))
        if not files:
            continue
        lines = 0
        for rel in files:
            text = (root / rel).read_text(encoding="utf-8", errors="replace")
            lines += text.count("\n")
            for _, delim, name in ci.find_includes(text):
                if delim == "<":
                    target = ci.normalize(name)
                    if not target or target.split("/")[0] not in ci.TOP_FOLDERS:
                        continue
                else:
                    target, _ = ci.resolve(root, rel, name)
                if not target:
                    continue
                to = target.split("/")[0]
                if to in ci.ORDER and to != layer:
                    edges[(layer, to)] = edges.get((layer, to), 0) + 1
        sizes[layer] = (len(files), lines)
    return sizes, edges


def svg(sizes, edges):
    pos = {}
    y = 20
    for row in ROWS:
        present = [l for l in row if l in sizes]
        if not present:
            continue
        for k, layer in enumerate(present):
            x = LEFT + k * (W + 40) if len(present) > 1 else LEFT + (W + 40) // 2
            pos[layer] = (x, y)
        y += H + GAP_Y
    height = y + 10
    rank = {l: i for i, row in enumerate(ROWS) for l in row}
    long_edges = [e for e in sorted(edges) if e[0] in pos and e[1] in pos and abs(rank[e[1]] - rank[e[0]]) > 1]
    lanes_x = LEFT + 2 * W + 40 + 30
    width = lanes_x + LANE * (len(long_edges) + 1) + 20
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" font-family="sans-serif">',
           '<defs><marker id="a" markerWidth="8" markerHeight="8" refX="7" refY="4" orient="auto">'
           '<path d="M0,0 L8,4 L0,8 z" fill="#555"/></marker>'
           '<marker id="r" markerWidth="8" markerHeight="8" refX="7" refY="4" orient="auto">'
           '<path d="M0,0 L8,4 L0,8 z" fill="#c22"/></marker></defs>',
           f'<rect width="{width}" height="{height}" fill="white"/>']
    for a, b in sorted(edges):
        if a not in pos or b not in pos:
            continue
        up = rank[b] <= rank[a]
        colour, marker = ("#c22", "r") if up else ("#555", "a")
        ax, ay = pos[a]
        bx, by = pos[b]
        if (a, b) in long_edges:
            # Out of the right side, down a lane of its own, into the right side (or top) of the target.
            lane = lanes_x + LANE * long_edges.index((a, b))
            y1 = ay + H // 2 + 8 * (long_edges.index((a, b)) % 3 - 1)
            x1 = ax + W
            if rank[b] < len(ROWS) - 1:
                x2, y2 = bx + W, by + H // 2 - 8 * (long_edges.index((a, b)) % 3 - 1)
                points = f"{x1},{y1} {lane},{y1} {lane},{y2} {x2},{y2}"
            else:
                x2, y2 = bx + W // 2 + 40 * (long_edges.index((a, b)) % 5 - 2), by
                jog = y2 - 8 - 4 * (long_edges.index((a, b)) % 4)
                points = f"{x1},{y1} {lane},{y1} {lane},{jog} {x2},{jog} {x2},{y2}"
            out.append(f'<polyline points="{points}" fill="none" stroke="{colour}" stroke-width="1.3" '
                       f'marker-end="url(#{marker})"/>')
        else:
            x1 = ax + W // 2 if bx >= ax else ax + W // 3
            x2 = bx + W // 2 if bx <= ax else bx + W // 3
            y1, y2 = (ay + H, by) if not up else (ay, by + H)
            out.append(f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{colour}" stroke-width="1.4" '
                       f'marker-end="url(#{marker})"/>')
    for layer, (x, y) in pos.items():
        out.append(f'<rect x="{x}" y="{y}" width="{W}" height="{H}" rx="8" fill="#eef3fb" stroke="#345"/>')
        out.append(f'<text x="{x + 12}" y="{y + 22}" font-size="15" font-weight="bold">{layer}/</text>')
        out.append(f'<text x="{x + 12}" y="{y + 44}" font-size="12">{OWNS.get(layer, "")}</text>')
    out.append(f'<text x="{LEFT}" y="{height - 8}" font-size="11" fill="#555">an arrow: a layer includes headers of '
               'another (red would point up); drawn by tools/layers/draw_layers.py</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    root = Path(__file__).resolve().parents[2]
    check = len(argv) > 1 and argv[1] == "--check"
    args = argv[2:] if check else argv[1:]
    out = Path(args[0]) if args else root / "docs" / "layers.svg"
    sizes, edges = graph(root)
    if check:
        drawn = out.read_text(encoding="utf-8") if out.exists() else ""
        if drawn != svg(sizes, edges):
            arrows = ", ".join(f"{a}->{b}" for a, b in sorted(edges))
            print(f"{out} is stale: the tree's layers draw other arrows ({arrows}); "
                  "run python3 tools/layers/draw_layers.py", file=sys.stderr)
            return 1
        print(f"{out}: current ({len(sizes)} layers, {len(edges)} arrows)")
        return 0
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(svg(sizes, edges), encoding="utf-8")
    print(f"{out}: {len(sizes)} layers, {len(edges)} arrows")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
