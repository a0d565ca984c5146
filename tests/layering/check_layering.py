#!/usr/bin/env python3
"""Keeps the engine free of window code and its folders in one order.

Fails when
- a file of one source folder includes a folder its arrows in FOLDER_MAP do
  not name, or a folder's library (the links CMake wrote to
  library_links.txt) links one they do not name; a source folder missing from
  the map fails too, and the map itself fails when its arrows make a cycle;
- a file outside src/ui (the engine, the OS pieces, the probe helper) or in
  src/ui/models includes a wxWidgets header or a window header, or is
  compiled with wxWidgets' include paths or definitions;
- engine code turns a path into text by any way other than the one UTF-8
  path helper;
- PortAudio leaks out of the audio output folder: only src/core/audio (its
  own library) may include PortAudio, and no other engine code may include
  the audio folder, so the engine and its tests link no sound library.

On success it prints the folder graph it enforces.

    check_layering.py SOURCE_DIR [COMPILE_COMMANDS_JSON [LIBRARY_LINKS_TXT]]
"""
import json
import pathlib
import re
import sys

# The arrows each folder may follow, to include a header of the folder or to
# link its library. Only the arrows named here: what a folder reaches through
# another is not an arrow of its own.
FOLDER_MAP = {
    'platform': (),
    'core/base': ('platform',),
    'core/formats': ('core/base',),
    'core/settings': ('core/formats', 'core/base', 'platform'),
    'core/app': ('core/settings', 'core/base', 'platform'),
    'core/cue': ('core/base', 'platform'),
    'core/media': ('core/formats', 'core/cue', 'core/app', 'core/base', 'platform'),
    'core/convert': ('core/media', 'core/formats', 'core/app', 'core/base', 'platform'),
    'core/metadata': ('core/convert', 'core/media', 'core/formats', 'core/base', 'platform'),
    'core/merge': ('core/convert', 'core/media', 'core/cue', 'core/metadata', 'core/base', 'platform'),
    'core/edit': ('core/convert', 'core/media', 'core/metadata', 'core/base', 'platform'),
    'core/batch': ('core/convert', 'core/merge', 'core/edit', 'core/media', 'core/cue', 'core/base', 'platform'),
    'core/presets': ('core/settings', 'core/formats', 'core/media', 'core/metadata', 'core/app', 'core/base'),
    'core/audio': ('core/edit', 'core/convert', 'core/base', 'platform'),
    'core/online': ('core/settings', 'core/formats', 'core/convert', 'core/app', 'core/base', 'platform'),
    # The windows' decisions: any engine folder but the sound output, no window code.
    'ui/models': ('core/online', 'core/presets', 'core/batch', 'core/edit', 'core/merge', 'core/metadata',
                  'core/convert', 'core/media', 'core/cue', 'core/app', 'core/settings', 'core/formats',
                  'core/base', 'platform'),
    # Its own process: nothing of the project.
    'probe_worker': (),
}
# Folders below src/ whose files may include any folder: the windows and the
# program's entry point.
UNMAPPED_TOP = ('src/ui/', 'src/main.cpp')

# wx/string.h and friends are not GUI, but the engine has no use for any wx
# header: its texts are UTF-8 std::string.
WX_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]wx/')
UI_INCLUDE = re.compile(r'^\s*#\s*include\s*"ui/')
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"((?:core|ui)/[A-Za-z0-9_]+|platform|probe_worker)/')
# path::string() is the ANSI code page on Windows and u8path is deprecated;
# both lose non-ASCII names there.
PATH_TO_TEXT = re.compile(r'\.(?:generic_)?string\(\)|\bu8path\s*\(')
# The one place allowed to do the conversion.
PATH_HELPER = pathlib.PurePosixPath('src/core/base/utf8_path.h')
PATH_HELPER_SOURCE = pathlib.PurePosixPath('src/core/base/utf8_path.cpp')
ENGINE_DIRS = ('src/core', 'src/platform', 'src/probe_worker')
WINDOW_FREE_DIRS = ENGINE_DIRS + ('src/ui/models',)
PORTAUDIO_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]portaudio')
AUDIO_INCLUDE = re.compile(r'^\s*#\s*include\s*"core/audio/')
AUDIO_DIR = 'src/core/audio/'


def strip_comments(line: str) -> str:
    return line.split('//', 1)[0]


def source_files(top: pathlib.Path, folder: str):
    base = top / folder
    if not base.is_dir():
        return
    for path in sorted(base.rglob('*')):
        if path.suffix in ('.h', '.cpp', '.in'):
            yield path


def folder_of(relative: str):
    """The map's name of the folder a file below src/ belongs to, or None."""
    parts = relative.split('/')
    if len(parts) < 3 or parts[0] != 'src':
        return None
    if parts[1] in ('core', 'ui'):
        return f'{parts[1]}/{parts[2]}' if len(parts) > 3 else None
    return parts[1]


def find_cycle(folder_map: dict):
    """One cycle of the map's arrows as a list of folders (first == last), or None."""
    state = {}
    trail = []

    def visit(folder):
        state[folder] = 'open'
        trail.append(folder)
        for target in folder_map.get(folder, ()):
            if state.get(target) == 'open':
                return trail[trail.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        trail.pop()
        state[folder] = 'done'
        return None

    for folder in sorted(folder_map):
        if folder not in state:
            found = visit(folder)
            if found:
                return found
    return None


def check_map(folder_map: dict) -> list[str]:
    faults = []
    for folder, targets in sorted(folder_map.items()):
        for target in targets:
            if target not in folder_map:
                faults.append(f'map: {folder} -> {target}: {target} is not a folder of the map')
            if target == folder:
                faults.append(f'map: {folder} names itself')
    cycle = find_cycle(folder_map)
    if cycle:
        faults.append('map: the arrows make a cycle: ' + ' -> '.join(cycle))
    return faults


def check_folder_arrows(top: pathlib.Path, folder_map: dict) -> list[str]:
    faults = []
    src = top / 'src'
    if not src.is_dir():
        return faults
    seen_unmapped = set()
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp', '.in'):
            continue
        relative = path.relative_to(top).as_posix()
        if relative.startswith(UNMAPPED_TOP) and not relative.startswith('src/ui/models/'):
            continue
        folder = folder_of(relative)
        if folder is None:
            continue
        if folder not in folder_map:
            if folder not in seen_unmapped:
                seen_unmapped.add(folder)
                faults.append(f'src/{folder}: a source folder the layering map does not name '
                              '(add it and its arrows to FOLDER_MAP)')
            continue
        allowed = folder_map[folder]
        for number, raw in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            match = PROJECT_INCLUDE.search(strip_comments(raw))
            if not match:
                continue
            target = match.group(1)
            if target == folder or target in allowed:
                continue
            faults.append(f'{relative}:{number}: {folder} may not include {target} '
                          f'(allowed: {", ".join(allowed) or "nothing of the project"}): {raw.strip()}')
    return faults


def read_library_links(links_file: pathlib.Path) -> dict:
    links = {}
    for line in links_file.read_text(encoding='utf-8').splitlines():
        if not line.strip():
            continue
        folder, _, targets = line.partition(':')
        links[folder.strip()] = targets.split()
    return links


def check_library_links(links: dict, folder_map: dict) -> list[str]:
    faults = []
    for folder, targets in sorted(links.items()):
        if folder not in folder_map:
            faults.append(f'CMake: library of {folder}: a folder the layering map does not name')
            continue
        for target in targets:
            if target not in folder_map[folder]:
                faults.append(f'CMake: the library of {folder} links {target}, an arrow the map does not have '
                              f'(allowed: {", ".join(folder_map[folder]) or "nothing of the project"})')
    return faults


def check_sources(top: pathlib.Path) -> list[str]:
    faults = []
    for folder in WINDOW_FREE_DIRS:
        for path in source_files(top, folder):
            relative = pathlib.PurePosixPath(path.relative_to(top).as_posix())
            engine = folder in ENGINE_DIRS
            for number, raw in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
                line = strip_comments(raw)
                where = f'{relative}:{number}'
                if WX_INCLUDE.search(line):
                    faults.append(f'{where}: window-free code includes a wxWidgets header: {raw.strip()}')
                if UI_INCLUDE.search(line) and (engine or not re.search(r'"ui/models/', line)):
                    faults.append(f'{where}: window-free code includes a window header: {raw.strip()}')
                if not engine:
                    continue
                in_audio = str(relative).startswith(AUDIO_DIR)
                if PORTAUDIO_INCLUDE.search(line) and not in_audio:
                    faults.append(f'{where}: PortAudio outside the audio output folder: {raw.strip()}')
                if AUDIO_INCLUDE.search(line) and not in_audio:
                    faults.append(f'{where}: engine code depends on the audio output library: {raw.strip()}')
                if (folder != 'src/probe_worker' and relative not in (PATH_HELPER, PATH_HELPER_SOURCE)
                        and PATH_TO_TEXT.search(line)):
                    faults.append(f'{where}: path turned into text without the UTF-8 path helper: {raw.strip()}')
    return faults


def check_compile_commands(top: pathlib.Path, commands_file: pathlib.Path) -> list[str]:
    faults = []
    for entry in json.loads(commands_file.read_text(encoding='utf-8')):
        source = pathlib.Path(entry['file']).resolve()
        try:
            relative = source.relative_to(top.resolve()).as_posix()
        except ValueError:
            continue
        if not relative.startswith(WINDOW_FREE_DIRS):
            continue
        command = entry.get('command') or ' '.join(entry.get('arguments', []))
        if re.search(r'wx[-_a-z0-9.]*/|-D__WX|-DWX', command, re.IGNORECASE):
            faults.append(f'{relative}: compiled with wxWidgets include paths or definitions')
    return faults


def bottom_up(folder_map: dict) -> list[str]:
    order, done = [], set()

    def place(folder):
        if folder in done:
            return
        done.add(folder)
        for target in sorted(folder_map.get(folder, ())):
            place(target)
        order.append(folder)

    for folder in sorted(folder_map, key=lambda name: (len(folder_map[name]), name)):
        place(folder)
    return order


def folder_graph(folder_map: dict) -> str:
    width = max(len(folder) for folder in folder_map)
    return '\n'.join(f'    {folder:<{width}} -> {", ".join(folder_map[folder]) or "(nothing of the project)"}'
                     for folder in bottom_up(folder_map))


def main(argv: list[str]) -> int:
    top = pathlib.Path(argv[1])
    faults = check_map(FOLDER_MAP)
    if not faults:
        faults += check_folder_arrows(top, FOLDER_MAP)
    faults += check_sources(top)
    if len(argv) > 2:
        faults += check_compile_commands(top, pathlib.Path(argv[2]))
    if len(argv) > 3:
        faults += check_library_links(read_library_links(pathlib.Path(argv[3])), FOLDER_MAP)
    for fault in faults:
        print(fault)
    if faults:
        print(f'layering: {len(faults)} fault(s)')
        return 1
    print('layering: the folders follow these arrows (include and link), with no cycle:')
    print(folder_graph(FOLDER_MAP))
    print('layering: the engine and the window models include no window code, the engine converts paths '
          'in one place and leaves PortAudio to the audio output library')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
