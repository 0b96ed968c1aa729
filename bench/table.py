#!/usr/bin/env python3
"""Runs the benchmarks of bench/ and prints the README's benchmark table.

Each program runs N times on the cores its row's command names; the script
reads what it prints (its `result:` lines, or for the programs that print
none the lines of their own report) and prints the README's section: a line
naming the day, the machine and the build, the table, and the table of the
built-in effects. Per row: what is measured, the goal as the program checks
it, the median of the runs with their range, whether the median meets the
goal and in how many runs the program found it met, the 1-minute load
average before and after the runs, and the command (run in the build
folder).

  bench/table.py [options] [PROGRAM ...]

PROGRAM: the name of a row set (`--list` shows them) or of a benchmark
program, which takes all its row sets; every one when none is given.

  --build DIR    the release build with benchmarks (out/bench of the tree)
  --runs N       runs of each program (5; 1 with --quick)
  --quick        smaller sizes and fewer repetitions, for trying the script;
                 its figures are not the table's
  --cores LIST   the processors to pin to ("9-14"; the last six this script
                 may use); a row of k cores takes the last k of them
  --save DIR     keep each run's output there, and a runs.json
  --replay DIR   print the table of a --save folder again, without running
  --merge DIR    start from the runs of a --save folder and run only the
                 programs named again, in place of theirs; the table names
                 the build and day of each such program's rows
  --list         the row sets, their commands and rows

Exits with 1 when a program failed or printed no figure for a row, with 2
when a goal is missed at the median, else with 0.
"""

import argparse
import datetime
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class ParseError(Exception):
    pass


# --- What a run prints ----------------------------------------------------

# The line a benchmark prints for a figure: the row's key, the figure, and
# for a figure that a goal bounds the bound and the program's verdict.
RESULT = re.compile(r'^result: (\S+) (\w+)=(\S+)(?: goal=(<=|>=|<|>)(\S+))?(?: met=(yes|no))?\s*$')


def record(value, op=None, bound=None, met=None):
    """A figure of a run: its value, the goal's comparison and bound, and
    whether the program found the goal met (None where it does not say)."""
    return {'value': float(value), 'op': op, 'bound': None if bound is None else float(bound), 'met': met}


def result_lines(text):
    figures = {}
    for line in text.splitlines():
        m = RESULT.match(line.strip())
        if m:
            key, _, value, op, bound, met = m.groups()
            figures[key] = record(value, op, bound, None if met is None else met == 'yes')
    return figures


def last_number(text):
    numbers = re.findall(r'-?\d+(?:\.\d+)?', text)
    if not numbers:
        raise ParseError('no number in "%s"' % text.strip())
    return float(numbers[-1])


def search(pattern, text, what):
    m = re.search(pattern, text, re.MULTILINE)
    if not m:
        raise ParseError('no line with %s' % what)
    return m


def parse_xml(text):
    """xml_bench: a line per mix and size, "mix objects ... | read ms libxml
    ratio | save ms libxml ratio | write ms MB/s ratio | extra MiB doc MiB
    ratio | ...", and the goals line at the end."""
    read_goal = float(search(r'read <= ([\d.]+) x libxml2', text, 'the read goal').group(1))
    save_goal = float(search(r'save <= ([\d.]+) x libxml2\'s writer', text, 'the save goal').group(1))
    heap_goal = float(search(r'extra heap <= ([\d.]+) x the document', text, 'the heap goal').group(1))
    figures = {}
    for line in text.splitlines():
        parts = line.split('|')
        head = parts[0].split()
        if len(parts) < 5 or len(head) < 2 or not head[1].isdigit():
            continue
        key = '%s.%s' % (head[0], head[1])
        figures['xml.read.' + key] = record(last_number(parts[1]), '<=', read_goal)
        figures['xml.save.' + key] = record(last_number(parts[2]), '<=', save_goal)
        disk = parts[3].split()
        if len(disk) != 3:
            raise ParseError('no plain write in "%s"' % line.strip())
        figures['xml.floor.' + key] = record(disk[1])
        figures['xml.disk.' + key] = record(disk[2])
        figures['xml.heap.' + key] = record(last_number(parts[4]), '<=', heap_goal)
    # The program's verdict of each goal and mix, on its worst size: a ratio
    # printed as its bound ("1.00x ... NOT met") is missed all the same.
    for m in re.finditer(r'^goal (read|save|heap) (\S+): .*: (met|NOT met)\s*$', text, re.MULTILINE):
        what, mix, met = m.group(1), m.group(2), m.group(3) == 'met'
        mine = [f for key, f in figures.items() if key.startswith('xml.%s.%s.' % (what, mix))]
        for figure in mine:
            figure['met'] = True
        if not met and mine:
            max(mine, key=lambda f: f['value'])['met'] = False
    return figures


def parse_project(text):
    """project_load_bench: per size "N cues in ...", then "whole load ...
    1.30x the reader (goal <= 1.3), heap 0.82x (goal <= 3)" and
    "load+import+save ... 2.10x the reader on the saved files (0.2 s; goal
    <= 4)"."""
    figures = {}
    cues = None
    for line in text.splitlines():
        m = re.match(r'^(\d+) cues in ', line)
        if m:
            cues = m.group(1)
            continue
        # The line's "MISSED" is the program's verdict of its goals.
        missed = line.rstrip().endswith('MISSED')
        m = re.search(r'whole load .*?([\d.]+)x the reader \(goal <= ([\d.]+)\), heap ([\d.]+)x \(goal <= ([\d.]+)\)',
                      line)
        if m and cues:
            load, heap = float(m.group(1)), float(m.group(3))
            load_goal, heap_goal = float(m.group(2)), float(m.group(4))
            # One verdict for both: the figure that reads clearly within its
            # bound is not the one missed.
            figures['project.load.' + cues] = record(
                load, '<=', load_goal, not (missed and (load >= load_goal or heap < heap_goal)))
            figures['project.heap.' + cues] = record(
                heap, '<=', heap_goal, not (missed and (heap >= heap_goal or load < load_goal)))
            continue
        m = re.search(r'load\+import\+save .*?([\d.]+)x the reader on the saved files \(.*goal <= ([\d.]+)\)', line)
        if m and cues:
            figures['project.import.' + cues] = record(m.group(1), '<=', m.group(2), not missed)
    return figures


def parse_startup(text):
    """startup_bench: "QivKestoForgeC    : median 26.1 ms, ...", "ratio 3.02
    x the floor; goal: median under 30 ms and at most 3.0 x the floor". The
    ratio is the program's own: the medians it prints are rounded, and a
    ratio of rounded medians can fall on the other side of the bound."""
    own = search(r'^QivKestoForgeC(?: -h)?\s*: median\s+([\d.]+) ms', text, "the program's median")
    ratio = search(r'^ratio ([\d.]+) x the floor', text, 'the ratio')
    goal = search(r'median under ([\d.]+) ms', text, 'the goal')
    bound = re.search(r'at most ([\d.]+) x the floor', text)
    return {'startup.median': record(own.group(1), '<', goal.group(1)),
            'startup.ratio': record(ratio.group(1), '<=', bound.group(1)) if bound else record(ratio.group(1))}


def parse_server(text):
    """server_bench: "get_value, 1 client : N replies/s", "get_value, 8
    clients: N replies/s", "... in turn, 8 clients: N replies/s",
    "get_value against the floor: 1 client R, 8 clients R (goal >= 0.8)" and
    the result lines of the waits (server.waits.*)."""
    one = search(r'^get_value, 1 client\s*:\s*([\d.]+) replies/s', text, '1 client')
    eight = search(r'^get_value, 8 clients:\s*([\d.]+) replies/s', text, '8 clients')
    mixed = search(r'in turn, 8 clients:\s*([\d.]+) replies/s', text, 'the mixed requests')
    floor = search(r'^get_value against the floor: 1 client ([\d.]+), 8 clients ([\d.]+) \(goal >= ([\d.]+)\)', text,
                   'the share of the floor')
    missed = 'MISSED' in text[floor.end():].split('\n', 1)[0]
    figures = {'server.floor.8': record(floor.group(2), '>=', floor.group(3), not missed),
               'server.get_value.1': record(one.group(1)),
               'server.get_value.8': record(eight.group(1)),
               'server.mixed.8': record(mixed.group(1))}
    # Another client's longest ping while requests wait: its result lines.
    figures.update({key: figure for key, figure in result_lines(text).items() if key.startswith('server.waits.')})
    return figures


def render_tables(text):
    """render_bench's tables: title -> {voices: (render/audio, us per
    voice-second)}, each figure the fastest of the program's rounds."""
    tables = {}
    title = None
    for line in text.splitlines():
        m = re.match(r'^\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s', line)
        if m and title is not None:
            tables[title][int(m.group(1))] = (float(m.group(2)), float(m.group(3)))
        elif line and not line[0].isspace() and not line.startswith(('cost per voice', 'render_bench:')):
            title = line
            tables.setdefault(title, {})
    return tables


def table_figure(tables, prefix, voices, column):
    for title, rows in tables.items():
        if title.startswith(prefix) and voices in rows:
            return rows[voices][column]
    return None


def parse_render(text):
    """render_bench, in each of its modes: the goal lines "voice path at 2000
    voices: 1.71x its floor (goal 2.0x or less) met", "... 88000 voices per
    core (goal 20000 or more) met", "cue path at 2000 voices: ..."; the tables
    (a line of voices, render/audio and us per voice-second under the
    title); the effects' "(copy floor)" line and a line per effect."""
    figures = {}
    for m in re.finditer(r'^(voice|cue) path at (\d+) voices: ([\d.]+)x its floor \(goal ([\d.]+)x or less\) (met|MISSED)',
                         text, re.MULTILINE):
        figures['render.%s.ratio' % m.group(1)] = record(m.group(3), '<=', m.group(4), m.group(5) == 'met')
    for m in re.finditer(r'^(voice|cue) path at (\d+) voices: ([\d.]+) voices per core \(goal ([\d.]+) or more\) (met|MISSED)',
                         text, re.MULTILINE):
        figures['render.%s.per_core' % m.group(1)] = record(m.group(3), '>=', m.group(4), m.group(5) == 'met')
    tables = render_tables(text)
    plain = table_figure(tables, 'voice path (', 2000, 1)
    shaped = table_figure(tables, 'voice path with', 2000, 1)
    if plain and shaped:
        figures['render.shaped.ratio'] = record(shaped / plain)
    mixer = table_figure(tables, 'mixer', 2000, 0)
    if mixer is not None:
        figures['render.mixer'] = record(mixer)
    m = re.search(r'^\(copy floor\)\s+([\d.]+) ns\s+([\d.]+) ns', text, re.MULTILINE)
    if m:
        figures['render.copy.2'] = record(m.group(1))
        figures['render.copy.6'] = record(m.group(2))
        for e in re.finditer(r'^(\S+)\s+(-|[\d.]+x)\s+(-|[\d.]+x)\s*$', text, re.MULTILINE):
            name = e.group(1).split('/')[-1]
            for channels, cost in (('2', e.group(2)), ('6', e.group(3))):
                if cost != '-':
                    figures['render.effect.%s.%s' % (name, channels)] = record(cost[:-1])
    return figures


# --- The programs and their rows ------------------------------------------

class Program:
    """A benchmark run on `cores` cores: `args` and `quick` (the arguments,
    or a function of the cores the run is pinned to); `parse` turns its
    output into figures by key."""

    def __init__(self, name, path, cores, args, quick, parse=None, timeout=3600):
        self.name, self.path, self.cores, self.timeout = name, path, cores, timeout
        self.args, self.quick, self.parse = args, quick, parse

    def arguments(self, quick, cores):
        made = self.quick if quick else self.args
        return made(cores) if callable(made) else list(made)


PROGRAMS = [
    Program('utf', 'bench/build/build_bench', 1,
            ['--benchmark_repetitions=5', '--benchmark_enable_random_interleaving=true'],
            ['--benchmark_repetitions=1', '--benchmark_min_time=0.1'], timeout=900),
    Program('xml', 'bench/xml/xml_bench', 1, ['--cpus', '1'], ['--cpus', '1', '5000'], parse_xml),
    Program('xml2', 'bench/xml/xml_bench', 2, ['--cpus', '2'], ['--cpus', '2', '5000'], parse_xml),
    Program('project', 'bench/project/project_load_bench', 1, [], ['1000'], parse_project),
    Program('encode', 'bench/encode/encode_bench', 1, ['--material'], ['--material', '1']),
    Program('wavebank', 'bench/encode/encode_bench', 6, lambda cores: [str(4 * cores)],
            lambda cores: [str(cores)]),
    Program('rebuild', 'bench/orchestration/rebuild_bench', 3, ['300', '6'], ['30', '2']),
    Program('scale', 'bench/scale/scale_bench', 1, [], ['1000', '8000', '--sheets', '50,400', '--no-hour'],
            timeout=3600),
    Program('server', 'bench/server/server_bench', 4, ['5'], ['1'], parse_server, timeout=900),
    Program('startup', 'bench/startup/startup_bench', 1, [], ['5'], parse_startup, timeout=900),
    Program('voices', 'bench/render/render_bench', 1, ['5', 'voices'], ['1', 'voices'], parse_render),
    Program('cue', 'bench/render/render_bench', 1, ['5', 'cue', '2000'], ['1', 'cue', '2000'], parse_render),
    Program('mixer', 'bench/render/render_bench', 1, ['5', 'mixer'], ['1', 'mixer'], parse_render),
    Program('effects', 'bench/render/render_bench', 1, ['1', 'effects'], ['1', 'effects'], parse_render),
    Program('preview', 'bench/preview/preview_latency_bench', 3, ['5'], ['1']),
    Program('profiler', 'bench/profiler/profiler_bench', 1, [], ['100000', '2'], timeout=900),
    Program('textlog', 'bench/profiler/panes/textlog_bench', 1, [], ['20000', '2000', '20']),
    Program('timeline', 'bench/profiler/panes/timeline_bench', 1, [], ['1', '3']),
]
BY_NAME = {p.name: p for p in PROGRAMS}


class Row:
    """A row of the table: the figures of `program` whose keys match `keys`;
    where several match (sizes, mixes), the one nearest its bound stands for
    the run. `unit` follows the figure ("x" for a ratio); `goal` is the text
    for a row whose program checks no goal. `expect` is the goal the row is
    held to, as (comparison, bound) or a function of the row's cores giving
    it: a program that checks another bound is a problem of the run."""

    def __init__(self, program, measure, keys, unit='x', goal='none', optional=False, expect=None):
        self.program, self.measure, self.keys, self.unit = program, measure, re.compile(keys), unit
        self.goal, self.optional, self.expect = goal, optional, expect

    def expected(self, cores):
        return self.expect(cores) if callable(self.expect) else self.expect


ROWS = [
    Row('utf', '"@UTF" table of a million cells written, its bytes a second as a share of a memory copy\'s',
        r'utf\.write', unit=''),
    Row('xml', 'reading a work unit into objects, dense mix (11 attributes an object), against libxml2\'s '
        '`xmlReadMemory` of its bytes, 1 core; the largest ratio of 10,000, 50,000 and 200,000 objects',
        r'xml\.read\.dense\..*', expect=('<=', 1.0)),
    Row('xml', 'same, sparse mix (4 attributes an object), 1 core', r'xml\.read\.sparse\..*', expect=('<=', 1.0)),
    Row('xml', 'saving a work unit, dense mix, against libxml2 writing the document it parsed '
        '(`xmlDocDumpMemory`) through the same durable replacement of the file, 1 core', r'xml\.save\.dense\..*',
        expect=('<=', 0.75)),
    Row('xml', 'same, sparse mix, 1 core', r'xml\.save\.sparse\..*', expect=('<=', 0.75)),
    Row('xml', 'saving against the durable plain write of its bytes (one write, the data sync, the rename, the '
        'folder\'s sync), either mix, 1 core', r'xml\.disk\..*'),
    Row('xml', 'the plain write\'s throughput in MB/s, the fastest of the sizes: what the disk was',
        r'xml\.floor\..*', unit=''),
    Row('xml', 'heap that reading takes at its height beyond the finished tree, against libxml2\'s document, '
        'both mixes', r'xml\.heap\..*'),
    Row('xml2', 'reading, dense mix, 2 cores', r'xml\.read\.dense\..*', expect=('<=', 1.0)),
    Row('xml2', 'same, sparse mix, 2 cores', r'xml\.read\.sparse\..*', expect=('<=', 1.0)),
    Row('xml2', 'saving against libxml2\'s writer, dense mix, 2 cores', r'xml\.save\.dense\..*',
        expect=('<=', 0.75)),
    Row('xml2', 'same, sparse mix, 2 cores', r'xml\.save\.sparse\..*', expect=('<=', 0.75)),
    Row('xml2', 'saving against the durable plain write, either mix, 2 cores', r'xml\.disk\..*'),
    Row('xml2', 'the plain write\'s throughput in MB/s, the fastest of the sizes', r'xml\.floor\..*', unit=''),
    Row('project', 'whole project load (`-workunitall -nobuild`) against the object-tree reader alone on its files; '
        'the largest ratio of 5,000, 30,000 and 100,000 cues', r'project\.load\..*', expect=('<=', 1.3)),
    Row('project', 'heap of the whole load at its height against the reader\'s', r'project\.heap\..*'),
    Row('project', 'load, cue-sheet CSV import of as many cues and save, against the reader on the saved files',
        r'project\.import\..*'),
    Row('encode', 'pre-encode of 60 s of 48 kHz stereo against `sox in.wav out.wav`', r'encode\.preencode',
        optional=True, expect=('<=', 1.0)),
    Row('encode', 'Opus encode of the same against `opusenc --bitrate 96 --hard-cbr`', r'encode\.opus',
        optional=True, expect=('<=', 1.1)),
    Row('encode', 'AAC encode of the same against `ffmpeg -c:a aac -b:a 192k`', r'encode\.aac', optional=True,
        expect=('<=', 1.0)),
    Row('encode', 'ZEL encode of the same, times real time', r'encode\.zel'),
    Row('wavebank', 'wave-bank encode of {materials} ZEL materials of 10 s, speed-up of the parallel encode over the '
        'serial one, {cores} cores', r'encode\.parallel', expect=lambda cores: ('>=', 0.8 * min(cores, 32))),
    Row('rebuild', 'build with nothing changed against the full build after `-clean`, 300 materials in 6 cue '
        'sheets', r'rebuild\.unchanged', unit='%', expect=('<', 3.0)),
    Row('scale', 'one cue sheet of 65,534 cues against one of 1,000 (import and save, load, save, main job\'s build, '
        'its unchanged rebuild, the script server\'s "find_objects" and "get_value" over every cue): time per cue, '
        'the step nearest its bound', r'scale\.time\..*', expect=('<=', 2.0)),
    Row('scale', 'same, peak memory per cue beyond the sample\'s', r'scale\.memory\..*', expect=('<=', 2.0)),
    Row('scale', 'build of the 65,534-cue sheet, 1 core', r'scale\.build\.seconds', unit='s', expect=('<', 60.0)),
    Row('scale', 'unchanged rebuild of the 65,534-cue sheet (the main job again, nothing changed): its build step '
        'against the full build\'s', r'scale\.rebuild\.share', unit='', expect=('<=', 0.03)),
    Row('scale', 'main job\'s peak memory against the load of the same project alone, the size nearest its bound',
        r'scale\.peak\..*', expect=('<=', 2.0)),
    Row('scale', 'the same build right after the main job run whole (CSV import, build and save in one run): its '
        'build step against that run\'s, 8,000 and 65,534 cues, the size nearest its bound',
        r'scale\.cues\.\d+\.after_main_job', unit='', expect=('<', 0.03)),
    Row('scale', 'the cue sheets\' build record (digests, checks, writing) against the first build it is part of, '
        'one cue sheet of 1,000, 8,000 and 65,534 cues, the size nearest its bound',
        r'scale\.cues\.\d+\.record_share', unit='', expect=('<=', 0.10)),
    Row('scale', 'one cue\'s edit, then the main job, against its cue sheet\'s share of the full build and 3 % of '
        'the full build, one cue sheet, the size nearest its bound', r'scale\.cues\.\d+\.edit',
        expect=('<=', 1.0)),
    Row('scale', '3,000 cue sheets of 20 cues against 50 (import and save, load, save, main job\'s build, its '
        'unchanged rebuild): time per sheet, the step nearest its bound', r'scale\.sheets\.time\..*',
        expect=('<=', 2.0)),
    Row('scale', 'same, peak memory per sheet beyond the sample\'s', r'scale\.sheets\.memory\..*', expect=('<=', 2.0)),
    Row('scale', 'unchanged rebuild of the 3,000 cue sheets against their full build', r'scale\.sheets\.rebuild\.share',
        unit='', expect=('<=', 0.03)),
    Row('scale', 'main job\'s peak memory against the load\'s, 50, 400 and 3,000 cue sheets, the size nearest its '
        'bound', r'scale\.sheets\.peak\..*', expect=('<=', 2.0)),
    Row('scale', 'the cue sheets\' build record against the first build, 3,000 cue sheets of 20 cues',
        r'scale\.sheets\.\d+\.record_share', unit='', expect=('<=', 0.10)),
    Row('scale', 'one cue\'s edit against its cue sheet\'s share of the full build and 3 % of it, 3,000 cue sheets '
        'of 20 cues', r'scale\.sheets\.\d+\.edit', expect=('<=', 1.0)),
    Row('scale', '`-clean` build of 400 cue sheets of 20 cues against one cue sheet of 8,000, 1 core',
        r'scale\.sheets\.400_against_8000', expect=('<=', 2.0)),
    Row('scale', 'ZEL encode of one hour of 48 kHz stereo by the encoder program: peak memory against the file\'s '
        'size', r'scale\.hour\.memory', unit='', optional=True, expect=('<=', 1.0)),
    Row('scale', 'same, times real time', r'scale\.hour\.speed', optional=True),
    Row('server', 'script server: "get_value" replies a second, 8 clients each waiting for its reply (the program '
        'on the first core, the clients on the others), as a share of a plain one-thread server\'s on the same core, '
        'measured in turns with it', r'server\.floor\.8', unit='', expect=('>=', 0.8)),
    Row('server', 'same, replies a second', r'server\.get_value\.8', unit=''),
    Row('server', 'same, 1 client', r'server\.get_value\.1', unit=''),
    Row('server', 'same, 8 clients sending "ping", "get_tool_version" and "get_value" in turn', r'server\.mixed\.8',
        unit=''),
    Row('server', 'script server: the longest another client\'s ping waits while requests wait (three builds waiting '
        'for the project\'s lock, a start waiting for a silent previewer, an edit resetting a previewer gone silent, '
        'the internal previewer\'s start), the one nearest its bound', r'server\.waits\..*', unit='ms',
        expect=('<=', 100.0)),
    Row('startup', 'start-up and exit of `QivKestoForgeC` given `-nobuild` and no project (its whole start-up) started from a plain process, median of 41 runs',
        r'startup\.median', unit='ms', expect=('<', 30.0)),
    Row('startup', 'same, against a trivial Qt Core program started in turn with it (medians)', r'startup\.ratio',
        expect=('<=', 3.0)),
    Row('voices', 'voice path (PCM voices of a WAVE pool on rack 0), 2,000 voices, against a plain mixing loop of '
        'the same voices', r'render\.voice\.ratio', expect=('<=', 2.0)),
    Row('voices', 'voices one core plays along the voice path, 2,000 voices', r'render\.voice\.per_core', unit=''),
    Row('voices', 'voice path with a 10 ms attack and a 1 kHz low-pass on every voice, against the plain voice path '
        'of the same run, 2,000 voices', r'render\.shaped\.ratio'),
    Row('cue', 'whole cue path (players, cue engine, sequencer, sound voices, pools), 2,000 playbacks, against the '
        'plain mixing loop of the same voices', r'render\.cue\.ratio', expect=('<=', 2.2)),
    Row('mixer', 'mixer: 2,000 voices over the sample\'s DSP bus setting (8 buses with sends, a reverb, a peaking '
        'Biquad), render time against audio time', r'render\.mixer', unit=''),
    Row('preview', 'preview: (a) "start_playback_cue" to the first sounding frame the audio device takes, in process',
        r'preview\.in_process\.start', unit='ms', expect=('<=', 50.0)),
    Row('preview', '(b) a volume "set_value" to the first frame at the new level, in process',
        r'preview\.in_process\.level', unit='ms', expect=('<=', 66.7)),
    Row('preview', '(a) over TCP to `preview_game`', r'preview\.tcp\.start', unit='ms', expect=('<=', 50.0)),
    Row('preview', '(b) over TCP to `preview_game`', r'preview\.tcp\.level', unit='ms', expect=('<=', 66.7)),
    Row('profiler', 'monitor records decoded into command objects, against a copy of their bytes, 1,000,000 records',
        r'profiler\.decode'),
    Row('textlog', 'text-log pane paging through 1,000,000 records and back: private memory at its height beyond the '
        'same for 100,000 records', r'textlog\.private_growth', unit='MiB'),
    Row('textlog', 'same, rows a second paged (Page Down, then Page Up), 1,000,000 records',
        r'textlog\.rows_per_second', unit=''),
    Row('timeline', 'timeline pane, a 10-minute session zoomed out painted, against its background and rows alone',
        r'timeline\.whole'),
    Row('timeline', 'same, a 10 s window, paint time', r'timeline\.window', unit='ms',
        goal='aim: a 16.7 ms frame, not checked'),
]

EFFECTS = 'effects'


# --- Running --------------------------------------------------------------

def load_average():
    with open('/proc/loadavg') as f:
        return float(f.read().split()[0])


def core_list(text):
    cores = []
    for part in text.split(','):
        first, _, last = part.partition('-')
        cores.extend(range(int(first), int(last or first) + 1))
    return cores


def core_text(cores):
    spans = []
    for core in cores:
        if spans and core == spans[-1][1] + 1:
            spans[-1][1] = core
        else:
            spans.append([core, core])
    return ','.join(str(a) if a == b else ('%d,%d' % (a, b) if b == a + 1 else '%d-%d' % (a, b)) for a, b in spans)


def command(program, cores, quick):
    """The run's command line: on a machine with fewer cores than the
    program's row names, it takes them all."""
    chosen = cores[-program.cores:]
    return ['taskset', '-c', core_text(chosen), program.path] + program.arguments(quick, len(chosen))


def run_once(argv, build, timeout):
    before = load_average()
    started = time.monotonic()
    # A session of its own, so that a run that hangs is ended with all it
    # started.
    process = subprocess.Popen(argv, cwd=build, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True, text=True, errors='replace')
    try:
        out, err = process.communicate(timeout=timeout)
        code = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        err += '\n(ended after %d s)' % timeout
        code = None
    except BaseException:
        # Interrupted: the run's session does not see the terminal's signal.
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    return {'exit': code, 'stdout': out, 'stderr': err, 'load_before': before, 'load_after': load_average(),
            'seconds': round(time.monotonic() - started, 1)}


def machine():
    model, virtual = 'unknown processor', False
    with open('/proc/cpuinfo') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key.strip() == 'model name' and model == 'unknown processor':
                model = ' '.join(value.split())
            if key.strip() == 'flags' and 'hypervisor' in value.split():
                virtual = True
    memory = 0
    with open('/proc/meminfo') as f:
        for line in f:
            if line.startswith('MemTotal:'):
                memory = int(line.split()[1]) * 1024
    system = 'Linux'
    try:
        with open('/etc/os-release') as f:
            for line in f:
                if line.startswith('PRETTY_NAME='):
                    system = line.split('=', 1)[1].strip().strip('"')
    except OSError:
        pass
    return '%s, %s with %d processors and %.0f GiB, %s' % (
        model, 'a virtual machine' if virtual else 'a machine', os.cpu_count(), memory / 2**30, system)


def build_commit():
    try:
        head = subprocess.run(['git', '-C', ROOT, 'rev-parse', '--short', 'HEAD'], capture_output=True, text=True,
                              check=True).stdout.strip()
        changed = subprocess.run(['git', '-C', ROOT, 'status', '--porcelain', '--untracked-files=no'],
                                 capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None
    return head + (' with changes not committed' if changed else '')


# --- The table ------------------------------------------------------------

def number(value):
    """Three significant digits, no more than the figure has (a benchmark
    prints some to one decimal), whole numbers from 1,000 on."""
    text = '%.3g' % value
    return '{:,.0f}'.format(value) if 'e' in text or abs(float(text)) >= 1000 else text


def with_unit(text, unit):
    if unit == 'x':
        return text + '×'
    return text + (' ' + unit if unit else '')


SIGNS = {'<=': '≤', '>=': '≥', '<': '<', '>': '>'}


def meets(value, op, bound):
    return {'<=': value <= bound, '<': value < bound, '>=': value >= bound, '>': value > bound}[op]


def run_figure(row, figures):
    """The run's figure for the row: where several keys match, the one
    nearest its bound (the largest where the bound is an upper one), and
    whether every one met its goal."""
    found = [f for key, f in figures.items() if row.keys.fullmatch(key)]
    if not found:
        return None
    upper = found[0]['op'] is None or found[0]['op'].startswith('<')
    chosen = (max if upper else min)(found, key=lambda f: f['value'])
    met = None
    if chosen['op'] is not None:
        met = all(f['met'] if f['met'] is not None else meets(f['value'], f['op'], f['bound']) for f in found)
    return dict(chosen, met=met)


def spread(values, unit):
    median = statistics.median(values)
    text = with_unit(number(median), unit)
    if len(values) > 1:
        text += ' (%s–%s)' % (number(min(values)), number(max(values)))
    return text, median


def load_range(runs):
    loads = [r['load_before'] for r in runs] + [r['load_after'] for r in runs]
    return '%.1f–%.1f' % (min(loads), max(loads))


def cell(text):
    return text.replace('|', '\\|')


def figures_of(program, run):
    """The figures a run printed: its `result:` lines over what its report's
    lines give."""
    if run['exit'] not in (0, 2):
        return None
    figures = {}
    if program.parse is not None:
        try:
            figures = program.parse(run['stdout'])
        except ParseError as error:
            if not result_lines(run['stdout']):
                raise
            print('table.py: %s: %s (its result lines stand)' % (program.name, error), file=sys.stderr)
    figures.update(result_lines(run['stdout']))
    # A program that exited with 2 missed a goal of its own; where every
    # figure read meets its goal, the ones printed equal to their bound are
    # those it missed by less than the digits printed.
    if run['exit'] == 2 and not any(missed_figure(f) for f in figures.values()):
        for figure in figures.values():
            if figure['op'] in ('<=', '>=') and figure['met'] is None and figure['value'] == figure['bound']:
                figure['met'] = False
    return figures


def missed_figure(figure):
    if figure['op'] is None:
        return False
    return not (figure['met'] if figure['met'] is not None else meets(figure['value'], figure['op'], figure['bound']))


def parsed_runs(session, problems):
    """Per row set, each run's figures; None for a run that failed or whose
    output could not be read."""
    parsed = {}
    for name, taken in session['runs'].items():
        program = BY_NAME[name]
        parsed[name] = []
        for n, run in enumerate(taken['runs']):
            try:
                figures = figures_of(program, run)
            except ParseError as error:
                problems.append('%s, run %d: %s' % (name, n + 1, error))
                figures = None
            if figures is None and run['exit'] not in (0, 2):
                problems.append('%s, run %d failed (exit %s)' % (name, n + 1, run['exit']))
            parsed[name].append(figures)
    return parsed


def same_goal(checked, expected):
    """Whether the program's goal is the row's, its bound as printed."""
    return (checked is not None and checked[0] == expected[0] and
            abs(checked[1] - expected[1]) <= 1e-3 * abs(expected[1]))


def main_table(session, parsed, problems):
    lines = ['| measure | goal | median (range) of the runs | met at the median (runs met) | load | command '
             '(in `out/bench`) |', '|---|---|---|---|---|---|']
    missed = False
    shown = set()
    for row in ROWS:
        taken = session['runs'].get(row.program)
        if taken is None:
            continue
        runs = taken['runs']
        values, verdicts, goal = [], [], None
        failed = 0
        for n, figures in enumerate(parsed[row.program]):
            if figures is None:
                failed += 1
                continue
            figure = run_figure(row, figures)
            if figure is None:
                if not row.optional:
                    problems.append('%s, run %d: no figure for "%s"' % (row.program, n + 1, row.keys.pattern))
                continue
            values.append(figure['value'])
            if figure['op'] is not None:
                goal = (figure['op'], figure['bound'])
                verdicts.append(figure['met'])
        cores = len(core_list(taken['cores']))
        measure = row.measure.format(cores=cores, materials=4 * cores)
        expected = row.expected(cores)
        if expected is not None and values and not same_goal(goal, expected):
            problems.append('%s: the program checks %s where the row\'s goal is %s for "%s"' % (
                row.program, 'no goal' if goal is None else '%s %s' % goal, '%s %s' % expected, row.keys.pattern))
            goal = expected
        goal_text, met_text = row.goal, '—'
        if not values:
            figure_text = 'not measured'
        else:
            figure_text, median = spread(values, row.unit)
            if goal is not None:
                goal_text = SIGNS[goal[0]] + ' ' + with_unit(number(goal[1]), row.unit)
                # A run whose program said its goal was missed is never met,
                # whatever its rounded figure reads.
                at_median = meets(median, *goal) and not any(
                    v == median and verdict is False for v, verdict in zip(values, verdicts))
                missed = missed or not at_median
                met_text = '%s (%d of %d)' % ('yes' if at_median else 'no', sum(1 for v in verdicts if v),
                                              len(verdicts))
        if failed:
            met_text += '; %d of %d runs failed' % (failed, len(runs))
        first = row.program not in shown
        shown.add(row.program)
        lines.append('| %s | %s | %s | %s | %s | %s |' % (
            cell(measure), cell(goal_text), figure_text, met_text, load_range(runs) if first else 'same',
            '`%s`' % taken['command'] if first else 'same'))
    return lines, missed


def effects_table(session, parsed, problems):
    taken = session['runs'].get(EFFECTS)
    if taken is None:
        return []
    costs = {}
    copies = {'2': [], '6': []}
    for n, figures in enumerate(parsed[EFFECTS]):
        if figures is None:
            continue
        if 'render.copy.2' not in figures:
            problems.append('%s, run %d: no effect figures' % (EFFECTS, n + 1))
            continue
        for key, f in figures.items():
            parts = key.split('.')
            if parts[:2] == ['render', 'copy']:
                copies[parts[2]].append(f['value'])
            elif parts[:2] == ['render', 'effect']:
                costs.setdefault(parts[2], {}).setdefault(parts[3], []).append(f['value'])
    if not costs:
        return []
    order = sorted(costs, key=lambda name: -statistics.median(costs[name].get('2', [0])))
    cells = []
    for name in order:
        texts = [spread(costs[name][c], 'x')[0] if c in costs[name] else '—' for c in ('2', '6')]
        cells.append([name] + texts)
    half = (len(cells) + 1) // 2
    copy = ', '.join('%s ns for %s channels' % (spread(copies[c], '')[0], c) for c in ('2', '6') if copies[c])
    lines = ['The built-in effects, cost per channel-sample as a multiple of a plain copy of the same 256-sample '
             'blocks, most expensive first (`%s`, %d runs at a load of %s; the copy: %s; the equalisers with every '
             'band shaping, the others with their defaults, the bridges running a pass-through plug-in):'
             % (taken['command'], len(taken['runs']), load_range(taken['runs']), copy), '',
             '| effect | 2 channels | 6 channels | effect | 2 channels | 6 channels |', '|---|---|---|---|---|---|']
    for i in range(half):
        right = cells[half + i] if half + i < len(cells) else ['', '', '']
        lines.append('| %s |' % ' | '.join(cells[i] + right))
    return lines


def print_table(session):
    problems = []
    counts = sorted({len(t['runs']) for t in session['runs'].values()}) or [0]
    runs = '%d run%s of each program' % (counts[0], '' if counts == [1] else 's') if len(counts) == 1 else \
        '%d to %d runs of a program' % (counts[0], counts[-1])
    head = 'Measured by `bench/table.py` on %s (%s%s) on %s' % (
        session['date'], runs, ', the release build of commit ' + session['commit']
        if session['commit'] else '', session['machine'])
    # Programs run again later over a saved session (--merge), by build and day.
    later = {}
    for program in PROGRAMS:
        taken = session['runs'].get(program.name)
        if taken and (taken.get('commit'), taken.get('date')) not in ((None, None),
                                                                      (session['commit'], session['date'])):
            later.setdefault((taken.get('commit'), taken.get('date')), []).append(program.name)
    for (commit, date), names in later.items():
        head += '; the rows of %s on %s%s' % (', '.join('`%s`' % n for n in names), date,
                                             ', the build of commit ' + commit if commit else '')
    head += ('. A figure is the median of the runs with their range in brackets; a row that compares sizes or '
             'mixes takes the one nearest its bound in each run. The load is the 1-minute load average before and '
             'after each run of the program.')
    if session['quick']:
        head = '**Quick mode: smaller sizes and repetitions; not the table\'s figures.** ' + head
    parsed = parsed_runs(session, problems)
    table, missed = main_table(session, parsed, problems)
    out = [head, ''] + table
    effects = effects_table(session, parsed, problems)
    if effects:
        out += [''] + effects
    print('\n'.join(out))
    for problem in problems:
        print('table.py: ' + problem, file=sys.stderr)
    return 1 if problems else 2 if missed else 0


# --- Checks of a run against its exit code ---------------------------------

def check_run(program, run):
    """Says so where the exit code and the figures disagree: a program exits
    with 2 when a goal of its own is missed."""
    name = program.name
    if run['exit'] not in (0, 2):
        tail = (run['stderr'].strip().splitlines() or ['(nothing on its error output)'])[-1]
        print('table.py: %s failed (exit %s): %s' % (name, run['exit'], tail), file=sys.stderr)
        return
    try:
        figures = figures_of(program, run)
    except ParseError as error:
        print('table.py: %s: %s' % (name, error), file=sys.stderr)
        return
    missed = [k for k, f in figures.items() if missed_figure(f)]
    if run['exit'] == 2 and not missed:
        print('table.py: %s exited with 2, yet every figure read meets its goal' % name, file=sys.stderr)
    if run['exit'] == 0 and missed:
        print('table.py: %s exited with 0, yet %s missed its goal' % (name, ', '.join(missed)), file=sys.stderr)


def keep(folder, name, text):
    """Writes a file of --save whole or not at all: runs.json is written
    again after every run, and a failed write leaves the one before. The
    runs go on without it."""
    path = os.path.join(folder, name)
    try:
        with open(path + '.part', 'w') as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(path + '.part', path)
    except OSError as error:
        print('table.py: cannot write %s: %s' % (path, error), file=sys.stderr)


def selected(names):
    if not names:
        return list(PROGRAMS)
    chosen = []
    for name in names:
        found = [p for p in PROGRAMS if name in (p.name, os.path.basename(p.path))]
        if not found:
            raise SystemExit('table.py: no row set or program "%s" (see --list)' % name)
        chosen += [p for p in found if p not in chosen]
    return [p for p in PROGRAMS if p in chosen]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('programs', nargs='*')
    parser.add_argument('--build', default=os.path.join(ROOT, 'out', 'bench'))
    parser.add_argument('--runs', type=int)
    parser.add_argument('--quick', action='store_true')
    parser.add_argument('--cores')
    parser.add_argument('--save')
    parser.add_argument('--replay')
    parser.add_argument('--merge')
    parser.add_argument('--list', action='store_true')
    options = parser.parse_args()

    allowed = sorted(os.sched_getaffinity(0))
    cores = core_list(options.cores) if options.cores else allowed[-6:]
    if options.list:
        for program in PROGRAMS:
            print('%-9s %s' % (program.name, ' '.join(command(program, cores, options.quick))))
            for row in ROWS:
                if row.program == program.name:
                    taken = min(program.cores, len(cores))
                    print('          - ' + row.measure.format(cores=taken, materials=4 * taken))
            if program.name == EFFECTS:
                print('          - the table of the built-in effects')
        return 0
    if options.replay:
        with open(os.path.join(options.replay, 'runs.json')) as f:
            return print_table(json.load(f))
    if options.runs is not None and options.runs < 1:
        raise SystemExit('table.py: --runs takes a number of at least 1')
    programs = selected(options.programs)
    missing = [p.path for p in programs if not os.access(os.path.join(options.build, p.path), os.X_OK)]
    if missing:
        raise SystemExit('table.py: not built in %s: %s (see docs/benchmarks.md)' % (options.build, ', '.join(missing)))
    runs = options.runs or (1 if options.quick else 5)
    today, commit = datetime.date.today().isoformat(), build_commit()
    if options.merge:
        with open(os.path.join(options.merge, 'runs.json')) as f:
            session = json.load(f)
        if session['quick'] != options.quick:
            raise SystemExit('table.py: --merge takes runs of the same mode (--quick or not)')
        if session['machine'] != machine():
            raise SystemExit('table.py: --merge takes runs of this machine; those are of ' + session['machine'])
    else:
        session = {'date': today, 'machine': machine(), 'commit': commit, 'quick': options.quick, 'runs': {}}
    if options.save:
        os.makedirs(options.save, exist_ok=True)
    for program in programs:
        argv = command(program, cores, options.quick)
        taken = {'command': ' '.join(argv), 'cores': argv[2], 'runs': [], 'commit': commit, 'date': today}
        session['runs'][program.name] = taken
        for n in range(runs):
            run = run_once(argv, options.build, program.timeout)
            taken['runs'].append(run)
            print('table.py: %s, run %d of %d: exit %s after %.0f s, load %.1f to %.1f' % (
                program.name, n + 1, runs, run['exit'], run['seconds'], run['load_before'], run['load_after']),
                file=sys.stderr)
            check_run(program, run)
            if options.save:
                keep(options.save, '%s-%d.txt' % (program.name, n + 1), '$ %s\n%s\n--- error output, exit %s\n%s' % (
                    taken['command'], run['stdout'], run['exit'], run['stderr']))
                keep(options.save, 'runs.json', json.dumps(session, indent=1))
    return print_table(session)


if __name__ == '__main__':
    sys.exit(main())
