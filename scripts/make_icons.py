#!/usr/bin/env python3
"""Draws the window images (resources/MI*.png, NI*.png, TI*.png) and the
program's icon for the desktop (packaging/icons/vantrel-SIZE.png) with ImageMagick.

MIn is row tag n-1 of the property views; NIn is tree/tool-bar image n-1;
XIn are pictures of the program's own beyond those lists (ImageLists::XIL).
Run from the source root: python3 scripts/make_icons.py
"""
import os
import subprocess

OUT = os.path.join(os.path.dirname(__file__), '..', 'resources')
APP_ICONS = os.path.join(os.path.dirname(__file__), '..', 'packaging', 'icons')
# The sizes desktops ask the hicolor theme for.
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'


def run(args):
    subprocess.run(['convert'] + args[:-1] + ['-strip', args[-1]], check=True)


def badge(path, size, colour, text, fg='white'):
    """A rounded square in a category colour with a short label."""
    r = size - 1
    pt = {1: size * 0.72, 2: size * 0.55, 3: size * 0.40}.get(len(text), size * 0.34)
    run(['-size', f'{size}x{size}', 'xc:none',
         '-fill', colour, '-stroke', '#00000060', '-strokewidth', '1',
         '-draw', f'roundrectangle 0.5,0.5 {r - 0.5},{r - 0.5} 3,3',
         '-stroke', 'none', '-fill', fg, '-font', FONT, '-pointsize', f'{pt:.1f}',
         '-gravity', 'center', '-annotate', '+0+0', text, path])


def monitor(path, size, screen, extra=None):
    """A small display: the VM pictures of the tree and tool bar."""
    s = size / 24.0
    d = [
        '-fill', '#3c4650', '-stroke', 'none',
        '-draw', f'roundrectangle {2*s},{3*s} {21*s},{17*s} {2*s},{2*s}',
        '-fill', screen, '-draw', f'rectangle {4*s},{5*s} {19*s},{15*s}',
        '-fill', '#3c4650', '-draw', f'rectangle {10*s},{17*s} {13*s},{20*s}',
        '-draw', f'rectangle {7*s},{20*s} {16*s},{21*s}',
    ]
    run(['-size', f'{size}x{size}', 'xc:none'] + d + (extra or []) + [path])


def running_vm(path, size):
    """The running-VM picture of the tree; also the program's icon."""
    s = size / 24.0
    monitor(path, size, '#43b14b', ['-fill', 'white', '-draw',
            f'polygon {9.5*s},{7*s} {15.5*s},{10*s} {9.5*s},{13*s}'])


def paused_vm(path, size):
    """The tree's picture of a paused machine: its screen shows two bars."""
    s = size / 24.0
    monitor(path, size, '#e0a33a', ['-fill', 'white',
            '-draw', f'rectangle {8.5*s},{7*s} {10.5*s},{13*s}',
            '-draw', f'rectangle {13.5*s},{7*s} {15.5*s},{13*s}'])


def camera(path, size):
    """The client's Screenshot button."""
    shape(path, size, ['-fill', '#3c4650', '-stroke', 'none',
          '-draw', 'roundrectangle 2,7 22,20 2,2', '-draw', 'rectangle 8,4 15,7',
          '-fill', '#9fc4e8', '-stroke', 'white', '-strokewidth', '1.5',
          '-draw', 'circle 12,13.5 12,9', '-fill', '#f2b33d', '-stroke', 'none',
          '-draw', 'rectangle 17,9 20,10.5'])


def shape(path, size, draw):
    run(['-size', f'{size}x{size}', 'xc:none'] + draw + [path])


# Row tags of the property views and their pictures: (label, colour).
HW = '#2f6db5'      # hardware
DRV = '#7a5230'     # drives
ADV = '#5b5b66'     # advanced options
FLAG = '#3f8f4a'    # on/off options
NET = '#1d8a8a'
MI = {
    0: ('OS', '#6a3fa0'), 1: ('\u25f7', '#8a6d1d'), 2: ('RAM', HW), 3: ('#', HW),
    4: ('USB', HW), 5: ('\u25a4', '#b58a2f'), 6: ('FS', HW), 7: ('?', ADV),
    8: ('\u25f7', FLAG), 9: ('\u2193', FLAG), 10: ('A0', FLAG), 11: ('A+', FLAG),
    12: ('2K', FLAG), 13: ('\u2260', FLAG), 14: ('VNC', ADV), 15: ('V#', ADV),
    16: ('HD0', DRV), 17: ('?', ADV), 18: ('FD0', DRV), 19: ('\u266a', '#b5472f'),
    20: ('?', ADV), 21: ('\u25b2', DRV), 22: ('?', ADV), 23: ('?', ADV), 24: ('?', ADV),
    25: ('?', ADV), 26: ('?', ADV), 27: ('?', ADV), 28: ('?', ADV), 29: ('!', '#b52f2f'),
    30: ('+', ADV), 31: ('S', DRV), 32: ('\u2016', FLAG), 33: ('HD1', DRV), 34: ('HD2', DRV),
    35: ('HD3', DRV), 36: ('FD1', DRV), 37: ('?', ADV), 38: ('?', ADV), 39: ('CD', DRV),
    40: ('?', ADV), 41: ('?', ADV), 42: ('Kb', ADV), 43: ('?', ADV), 44: ('Tb', ADV),
    45: ('\u21c4', NET), 46: ('P', '#b52f2f'), 47: ('SDL', ADV), 48: ('AC', FLAG),
    49: ('\u21bb', FLAG), 50: ('?', ADV), 51: ('VM', '#6a3fa0'), 52: ('Dbg', '#b52f2f'),
    53: ('?', ADV), 54: ('exe', ADV), 55: ('?', ADV), 56: ('Cl', ADV), 57: ('NIC', NET),
    58: ('CPU', HW), 59: ('\u266b', '#b5472f'), 60: ('\u25a3', HW), 61: ('T', ADV),
    62: ('?', ADV), 63: ('USB', '#2f8fb5'), 64: ('HAL', FLAG), 65: ('BS', FLAG),
    66: ('HP', FLAG), 67: ('BIO', ADV), 68: ('\u25a6', FLAG), 69: ('K', ADV), 70: ('rd', ADV),
    71: ('M', HW), 72: ('COM', NET), 73: ('LPT', NET), 74: ('?', ADV), 75: ('BT', '#2f4fb5'),
    76: ('BK', '#2f4fb5'), 77: ('cmd', ADV), 78: ('PR', ADV), 79: ('SH', ADV),
    80: ('EFI', HW), 81: ('TPM', HW), 82: ('\u25ad', HW), 83: ('\u21c4', '#b5472f'),
    84: ('PW', '#b52f2f'), 85: ('RNG', HW), 86: ('BAL', HW), 87: ('B0', DRV), 88: ('B1', DRV),
    89: ('B2', DRV), 90: ('B3', DRV),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for tag, (label, colour) in MI.items():
        badge(os.path.join(OUT, f'MI{tag + 1}.png'), 16, colour, label)

    n = lambda i: os.path.join(OUT, f'NI{i + 1}.png')
    monitor(n(0), 24, '#9aa7b4')                                   # stopped VM
    monitor(n(1), 24, '#9aa7b4', ['-fill', '#2e9d3a', '-draw',     # new VM
            'rectangle 13,11 23,14', '-draw', 'rectangle 16.5,7.5 19.5,17.5'])
    shape(n(2), 24, ['-stroke', '#c62828', '-strokewidth', '4',    # delete
          '-draw', 'line 5,5 19,19', '-draw', 'line 19,5 5,19'])
    shape(n(3), 24, ['-fill', '#2e9d3a', '-stroke', '#1b5e20',     # launch
          '-draw', 'polygon 6,3 21,12 6,21'])
    shape(n(4), 24, ['-fill', '#c62828', '-stroke', '#7f1515',     # stop
          '-draw', 'roundrectangle 5,5 19,19 2,2'])
    badge(n(5), 24, '#5b5b66', 'II')
    badge(n(6), 24, '#5b5b66', '\u21bb')
    badge(n(7), 24, '#5b5b66', '\u23cf')
    running_vm(n(8), 24)
    badge(n(9), 24, '#2f6db5', 'HD')
    shape(n(10), 24, ['-fill', '#d0d4da', '-stroke', '#55606b',    # removable media
          '-draw', 'circle 12,12 12,2', '-fill', '#9fc4e8', '-stroke', 'none',
          '-draw', 'circle 12,12 12,7', '-fill', 'white', '-stroke', '#55606b',
          '-draw', 'circle 12,12 12,10'])
    shape(n(11), 24, ['-fill', '#f2b33d', '-stroke', '#8a5a10',    # edit
          '-draw', 'polygon 4,20 6,14 16,4 20,8 10,18', '-fill', '#8a5a10',
          '-draw', 'polygon 4,20 6,14 10,18'])
    badge(n(12), 24, '#6a3fa0', 'OS')
    shape(n(13), 24, ['-fill', '#2f6db5', '-stroke', '#17375c',    # hardware
          '-draw', 'rectangle 6,6 18,18', '-stroke', '#17375c', '-strokewidth', '2',
          '-draw', 'line 9,2 9,6', '-draw', 'line 15,2 15,6', '-draw', 'line 9,18 9,22',
          '-draw', 'line 15,18 15,22', '-draw', 'line 2,9 6,9', '-draw', 'line 2,15 6,15',
          '-draw', 'line 18,9 22,9', '-draw', 'line 18,15 22,15'])
    badge(n(14), 24, '#1d8a8a', 'FT')
    badge(n(15), 24, '#2f8fb5', 'USB')
    badge(n(16), 24, '#8a6d1d', '\u2191')
    shape(n(17), 24, ['-fill', '#e0a33a', '-stroke', '#7a5416',    # VM stores
          '-draw', 'polygon 2,6 9,6 11,8 22,8 22,20 2,20', '-fill', '#f6c968',
          '-draw', 'rectangle 2,10 22,20'])

    extras()

    badge(os.path.join(OUT, 'TI1.png'), 16, '#5b5b66', 'V')
    badge(os.path.join(OUT, 'TI2.png'), 16, '#5b5b66', 'Q')

    os.makedirs(APP_ICONS, exist_ok=True)
    for size in APP_ICON_SIZES:
        running_vm(os.path.join(APP_ICONS, f'vantrel-{size}.png'), size)


def extras():
    """Pictures beyond the described lists: XI1 paused VM, XI2 camera."""
    paused_vm(os.path.join(OUT, 'XI1.png'), 24)
    camera(os.path.join(OUT, 'XI2.png'), 24)


if __name__ == '__main__':
    main()
