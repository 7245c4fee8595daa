# -*- coding: utf-8 -*-
# The parts of the zelmor.printer modules that know the tool: how to call it, the JSON it prints,
# the listings it reads, the diff a change makes, and the firmware records kept on the host.
# Only the standard library, so that the unit tests run without Ansible.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import json
import os
import re
import tempfile

# Where a test or an unusual installation names the program instead of the PATH's `zelmor`.
PROGRAM_ENVIRONMENT = 'ZELMOR_PROGRAM'

# A settings line of a listing: number, comma, value; blanks around and a "#" comment after.
_SETTING_LINE = re.compile(r'^\s*(\d+)\s*,\s*(-?\d+)\s*(#.*)?$')

# The keys every `settings send --json` object carries.
_SEND_KEYS = ('ok', 'exit_status', 'exit_cause', 'message', 'dry_run', 'settings', 'refused',
              'sent', 'commit', 'committed')
_SETTING_KEYS = ('number', 'name', 'printer', 'wanted', 'changed')


class ToolOutputError(ValueError):
    """The tool printed something that is not the JSON it documents."""


def program_path(given, find_on_path):
    """The zelmor to run: `given`, else $ZELMOR_PROGRAM, else what find_on_path('zelmor') finds."""
    if given:
        return given
    if os.environ.get(PROGRAM_ENVIRONMENT):
        return os.environ[PROGRAM_ENVIRONMENT]
    return find_on_path('zelmor')


def command(program, ini, words, port=None):
    """An argument list (never a shell string): the program, --ini, the command's words, --port.
    The values travel joined to their options, so that one starting with "-" stays a value."""
    args = [program]
    if ini:
        args.append('--ini=' + ini)
    args += list(words)
    if port:
        args.append('--port=' + port)
    return args


def _whole_number(value, what):
    if isinstance(value, bool):
        raise ValueError('%s must be a whole number, not %r' % (what, value))
    if isinstance(value, int):
        return value
    text = str(value).strip()
    if not re.match(r'^-?\d+$', text):
        raise ValueError('%s must be a whole number, not %r' % (what, value))
    return int(text)


def wanted_settings(mapping):
    """The `settings` option as {number: wire value}, in number order; ValueError names a bad
    entry. The tool judges the values themselves (limits, lists), so that its verdict is the one
    reported."""
    wanted = {}
    for key, value in (mapping or {}).items():
        number = _whole_number(key, 'setting number %r' % (key,))
        if number < 1 or number > 999:
            raise ValueError('setting number %d is not from 1 to 999' % number)
        if number in wanted:
            raise ValueError('setting %d is given twice' % number)
        wanted[number] = _whole_number(value, 'the value of setting %d' % number)
    return dict(sorted(wanted.items()))


def merge_listing(src_text, wanted):
    """A listing for `zelmor settings send`: the lines of `src_text` (a listing as `settings
    receive` writes it; may be empty) without those of the settings in `wanted`, then one line
    "NNN,VVVVV" for each of `wanted`. Lines that are no setting line stay, for the tool to refuse
    with their line number."""
    lines = []
    for line in (src_text or '').splitlines():
        match = _SETTING_LINE.match(line)
        if match and int(match.group(1)) in wanted:
            continue
        lines.append(line)
    for number, value in wanted.items():
        lines.append('%03d,%05d' % (number, value) if value >= 0 else '%03d,%d' % (number, value))
    return '\n'.join(lines) + '\n'


def parse_send_json(text):
    """The object `zelmor settings send --json` printed, checked for its documented keys."""
    try:
        report = json.loads(text)
    except ValueError as error:
        raise ToolOutputError('zelmor printed no JSON object: %s' % error)
    if not isinstance(report, dict):
        raise ToolOutputError('zelmor printed JSON that is not an object')
    missing = [key for key in _SEND_KEYS if key not in report]
    if missing:
        raise ToolOutputError('zelmor printed JSON without %s' % ', '.join(missing))
    for setting in report['settings']:
        absent = [key for key in _SETTING_KEYS if key not in setting]
        if absent:
            raise ToolOutputError('a setting in zelmor\'s JSON lacks %s' % ', '.join(absent))
    return report


def changed_settings(report):
    """The settings the send changes (or, dry, would change), in the file's order."""
    return [setting for setting in report['settings'] if setting['changed']]


def _diff_line(number, value, name):
    line = '%03d,%05d' % (number, value) if value >= 0 else '%03d,%d' % (number, value)
    return line + ('  # %s' % name if name else '')


def build_diff(report, port):
    """Ansible's diff of a send: before and after as listing lines, only the changed settings,
    each named."""
    changed = changed_settings(report)
    where = port or 'printer'
    return {
        'before_header': '%s (printer)' % where,
        'after_header': '%s (wanted)' % where,
        'before': ''.join(_diff_line(s['number'], s['printer'], s['name']) + '\n' for s in changed),
        'after': ''.join(_diff_line(s['number'], s['wanted'], s['name']) + '\n' for s in changed),
    }


def failure_message(report, stderr=''):
    """What the module says when the tool failed: the tool's message, then each refused line with
    its reason; the tool's standard error when it printed no message."""
    message = report.get('message') or (stderr or '').strip() or 'zelmor failed'
    for refusal in report.get('refused', []):
        message += '; line %s: %s: %s' % (refusal.get('line'), refusal.get('reason'),
                                          refusal.get('text'))
    return message


def parse_port_report(text):
    """The one object of a `--report FILE` of one port, or None when the file holds none."""
    try:
        report = json.loads(text)
    except ValueError:
        return None
    if isinstance(report, list) and len(report) == 1 and isinstance(report[0], dict):
        return report[0]
    return None


def parse_ports_json(text):
    """`zelmor ports --json` as facts: zelmor_ports and zelmor_other_devices."""
    try:
        listing = json.loads(text)
    except ValueError as error:
        raise ToolOutputError('zelmor ports printed no JSON object: %s' % error)
    if not isinstance(listing, dict) or not isinstance(listing.get('ports'), list):
        raise ToolOutputError('zelmor ports printed JSON without a list of ports')
    return {
        'zelmor_ports': listing['ports'],
        'zelmor_other_devices': listing.get('other_devices', []),
    }


# Firmware: the printer cannot tell what it holds, so the host keeps, per port, the SHA-256 of
# the image last loaded through it.

def default_state_dir(environ=None):
    environ = os.environ if environ is None else environ
    base = environ.get('XDG_STATE_HOME') or os.path.join(
        environ.get('HOME') or os.path.expanduser('~'), '.local', 'state')
    return os.path.join(base, 'zelmor', 'firmware')


def record_path(state_dir, port):
    """The record of one port: its name with every character outside [A-Za-z0-9._-] as "_"
    ("/dev/ttyUSB0" gives "_dev_ttyUSB0.json"), so that no port names a path outside the folder."""
    name = re.sub(r'[^A-Za-z0-9._-]', '_', port or 'default')
    if name in ('.', '..'):
        name = name.replace('.', '_')
    return os.path.join(state_dir, name + '.json')


def image_sha256(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as image:
        for block in iter(lambda: image.read(1 << 16), b''):
            digest.update(block)
    return digest.hexdigest()


def read_record(path):
    """The record's SHA-256, or None when there is none or it cannot be read as one."""
    try:
        with open(path) as record:
            data = json.load(record)
    except (IOError, OSError, ValueError):
        return None
    sha = data.get('sha256') if isinstance(data, dict) else None
    return sha if isinstance(sha, str) else None


def firmware_needed(recorded_sha, image_sha, force):
    """Whether the image is to be loaded: forced, or not the one recorded."""
    return bool(force) or recorded_sha != image_sha


def write_record(path, record):
    """Replaces the record whole or not at all."""
    folder = os.path.dirname(path)
    if not os.path.isdir(folder):
        os.makedirs(folder, 0o700)
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix='.record-')
    try:
        with os.fdopen(descriptor, 'w') as out:
            json.dump(record, out, sort_keys=True)
            out.write('\n')
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def forget_record(path):
    try:
        os.unlink(path)
    except OSError:
        pass
