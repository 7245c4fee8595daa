#!/usr/bin/python
# -*- coding: utf-8 -*-
# MIT License, see the LICENSE file of ZelmorMaintenance.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware
short_description: Load a firmware image into the receipt printer on a host, once
description:
  - Loads I(image) into the printer on I(port) with the installed C(zelmor) command-line tool
    (C(zelmor firmware load)).
  - The printer cannot tell which firmware it holds, so the module keeps a record on the managed
    host, one file per port in I(state_dir), with the SHA-256 of the image last loaded through
    that port. An image whose SHA-256 is the recorded one is not loaded again unless I(force) is
    set; the task then reports no change.
  - The record is removed before a load and written only when the load succeeded, so a failed
    or interrupted load is repeated by the next run.
  - In check mode nothing is loaded; the result says what would be.
version_added: "1.0.0"
author: ZelmorMaintenance developers
requirements:
  - C(zelmor) 1.0.0 or later on the managed host (package C(zelmor))
options:
  image:
    description:
      - The firmware image on the managed host (a raw binary image, as the printer loads it).
    type: path
    required: true
  port:
    description:
      - The printer's port, C(COM1) to C(COM8), C(LPT1) to C(LPT3) or a device path; without it
        the settings file's own port.
      - The record is kept per port as written here, so name a port the same way every time.
    type: str
  force:
    description:
      - Load the image even when the record says the printer holds it.
    type: bool
    default: false
  state_dir:
    description:
      - The folder of the records. Without it, C($XDG_STATE_HOME/zelmor/firmware), or
        C(~/.local/state/zelmor/firmware) when C(XDG_STATE_HOME) is not set.
    type: path
  reply_timeout:
    description:
      - Fail after this many seconds without an answer of the printer (the tool's default 60).
    type: float
  retries:
    description:
      - Fail when the printer refuses one block more than this many times (the tool's default 10).
    type: int
  ini:
    description:
      - The settings file C(zelmor) reads (its C(--ini)); without it, the user's usual one.
    type: path
  zelmor_path:
    description:
      - The C(zelmor) program to run. Without it, the environment variable C(ZELMOR_PROGRAM),
        else C(zelmor) on the C(PATH).
    type: path
notes:
  - Supports check mode.
  - The printer has to be in its loading mode when the task runs.
seealso:
  - module: zelmor.printer.settings
'''

EXAMPLES = r'''
- name: Copy the image to the kiosk
  ansible.builtin.copy:
    src: files/printer-2.4.bin
    dest: /var/lib/kiosk/printer-2.4.bin

- name: Load it, once per printer
  zelmor.printer.firmware:
    port: COM1
    image: /var/lib/kiosk/printer-2.4.bin

- name: Load it again whatever the record says (after the printer was swapped)
  zelmor.printer.firmware:
    port: COM1
    image: /var/lib/kiosk/printer-2.4.bin
    force: true
'''

RETURN = r'''
sha256:
  description: The SHA-256 of the image.
  returned: always
  type: str
  sample: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
previous_sha256:
  description: The SHA-256 the record held before the task, or null without a record.
  returned: always
  type: str
loaded:
  description: Whether the image was loaded (in check mode, whether it would be).
  returned: always
  type: bool
record:
  description: The record file of the port.
  returned: always
  type: str
  sample: /home/kiosk/.local/state/zelmor/firmware/COM1.json
cause:
  description: Why the load failed, as a word of the tool (C(silent), C(refused),
    C(cancelled), C(open-failed), C(line-failed), C(file), C(interrupted), C(failed)).
  returned: failure
  type: str
  sample: silent
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_native
from ansible_collections.zelmor.printer.plugins.module_utils.zelmor import (
    command, default_state_dir, firmware_needed, forget_record, image_sha256, parse_port_report,
    program_path, read_record, record_path, write_record)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            image=dict(type='path', required=True),
            port=dict(type='str'),
            force=dict(type='bool', default=False),
            state_dir=dict(type='path'),
            reply_timeout=dict(type='float'),
            retries=dict(type='int'),
            ini=dict(type='path'),
            zelmor_path=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    params = module.params
    # Absolute, so that a name starting with "-" is no option of the tool.
    image = os.path.abspath(params['image'])
    if not os.path.isfile(image):
        module.fail_json(msg='image %s is not a regular file' % image)
    try:
        sha = image_sha256(image)
    except (IOError, OSError) as error:
        module.fail_json(msg='cannot read image %s: %s' % (image, to_native(error)))
    record = record_path(params['state_dir'] or default_state_dir(), params['port'])
    previous = read_record(record)
    result = dict(sha256=sha, previous_sha256=previous, record=record)
    port_name = params['port'] or 'the settings file\'s port'
    if not firmware_needed(previous, sha, params['force']):
        module.exit_json(changed=False, loaded=False,
                         msg='%s holds %s already (by the record)' % (port_name, image), **result)
    if module.check_mode:
        module.exit_json(changed=True, loaded=True,
                         msg='would load %s (sha256 %s) into %s' % (image, sha, port_name),
                         **result)

    program = program_path(params['zelmor_path'],
                           lambda name: module.get_bin_path(name, required=True))
    words = ['firmware', 'load', image]
    if params['reply_timeout'] is not None:
        words += ['--reply-timeout', str(params['reply_timeout'])]
    if params['retries'] is not None:
        words += ['--retries', str(params['retries'])]
    report_path = os.path.join(module.tmpdir, 'load.json')
    words += ['--report', report_path]
    # Whatever the printer holds once a load has begun, it is no longer the recorded image.
    forget_record(record)
    rc, out, err = module.run_command(command(program, params['ini'], words, params['port']))
    port_report = None
    if os.path.exists(report_path):
        with open(report_path) as report:
            port_report = parse_port_report(report.read())
    if rc != 0:
        port_report = port_report or {}
        module.fail_json(msg=port_report.get('message') or err.strip() or 'zelmor failed',
                         cause=port_report.get('exit_cause', 'failed'), rc=rc, stderr=err,
                         **result)
    try:
        write_record(record, dict(sha256=sha, image=image, port=params['port']))
    except (IOError, OSError) as error:
        module.fail_json(msg='loaded, but the record %s cannot be written: %s'
                         % (record, to_native(error)), **result)
    module.exit_json(changed=True, loaded=True, msg='loaded %s into %s' % (image, port_name),
                     **result)


if __name__ == '__main__':
    main()
