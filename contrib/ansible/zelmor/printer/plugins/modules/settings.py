#!/usr/bin/python
# -*- coding: utf-8 -*-
# MIT License, see the LICENSE file of ZelmorMaintenance.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: settings
short_description: Set the receipt printer's settings on a host, changing only what differs
description:
  - Reads the settings of the printer on I(port) with the installed C(zelmor) command-line tool
    and sends every setting whose wanted value differs from the printer's, in the order the
    maintenance window sends them; settings that already hold the wanted value are not sent.
  - The wanted values come from a listing file (I(src)), from a mapping of setting numbers to
    wire values (I(settings)), or from both; a setting in I(settings) overrides its line in I(src).
  - Values are the printer's wire values, as C(zelmor settings receive) lists them (the number
    before the C(#) comment).
  - A listing with a line that is not C(number,value), a setting the maintenance window does not
    offer, or a value outside a setting's limits or list is refused whole before anything is
    sent; the task fails naming each refused line.
  - In check mode the printer is read but nothing is sent. With C(--diff) the changed settings
    are shown before and after, each with its name.
version_added: "1.0.0"
author: ZelmorMaintenance developers
requirements:
  - C(zelmor) 1.0.0 or later on the managed host (package C(zelmor))
options:
  port:
    description:
      - The printer's port, C(COM1) to C(COM8) or C(LPT1) to C(LPT3), mapped by section
        C([PortDevices]) of the host's settings file, or a device path such as
        C(/dev/serial/by-id/usb-...).
      - Without it, the settings file's own port.
    type: str
  src:
    description:
      - A listing on the managed host, one line C(NNN,VVVVV) per setting, as
        C(zelmor settings receive -o) writes it; comments and blank lines are allowed.
      - Copy it to the host first (for example with M(ansible.builtin.copy)).
    type: path
  settings:
    description:
      - "Setting numbers mapped to wire values, for example C({281: 12, 16: 3})."
      - The values are checked by C(zelmor) against the setting's limits or list before anything
        is sent.
    type: dict
  commit:
    description:
      - After a change, make the printer store its settings in its memory (the commit line),
        so that they survive switching it off. Nothing is committed when nothing changed.
    type: bool
    default: false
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
  - Supports check mode and diff mode.
  - The printer is read on every run, so a setting changed at the printer itself is set again.
  - The commit runs as C(zelmor settings write) only after settings were sent.
seealso:
  - module: zelmor.printer.firmware
  - module: zelmor.printer.ports
'''

EXAMPLES = r'''
- name: Receipt paper, head divided in three, stored in the printer
  zelmor.printer.settings:
    port: COM1
    settings:
      281: 12
      16: 3
    commit: true

- name: A kiosk's full listing from the fleet's repository, with one value of its own
  block:
    - ansible.builtin.copy:
        src: files/kiosk-printer.txt
        dest: /var/lib/kiosk/printer.txt
    - zelmor.printer.settings:
        port: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
        src: /var/lib/kiosk/printer.txt
        settings: "{{ {285: kiosk_paper_size} }}"
        commit: true
'''

RETURN = r'''
changed_settings:
  description: The settings sent (in check mode, those that would be), in the listing's order.
  returned: success
  type: list
  elements: dict
  contains:
    number:
      description: The setting number.
      type: int
    name:
      description: Its name in the settings file's language, or null for a setting the
        maintenance window does not offer.
      type: str
    printer:
      description: The wire value the printer held.
      type: int
    wanted:
      description: The wire value sent.
      type: int
  sample: [{"number": 281, "name": "Upper End Distance", "printer": 10, "wanted": 12}]
sent:
  description: The setting numbers in the order their lines went out (a paper width change goes
    out twice); in check mode, would go out.
  returned: success
  type: list
  elements: int
  sample: [281, 16]
committed:
  description: Whether the printer was told to store its settings.
  returned: success
  type: bool
cause:
  description: Why the task failed, as a word of the tool (C(silent), C(open-failed),
    C(file) for a refused listing, C(line-failed), C(interrupted), C(failed)).
  returned: failure
  type: str
  sample: silent
refused:
  description: The refused lines of the listing, each with C(line), C(text), C(fault) and
    C(reason).
  returned: failure
  type: list
  elements: dict
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_native
from ansible_collections.zelmor.printer.plugins.module_utils.zelmor import (
    ToolOutputError, build_diff, changed_settings, command, failure_message, merge_listing,
    parse_port_report, parse_send_json, program_path, wanted_settings)


def run_send(module, program, listing_path, check):
    params = module.params
    words = ['settings', 'send', listing_path, '--json'] + (['--dry-run'] if check else [])
    rc, out, err = module.run_command(command(program, params['ini'], words, params['port']))
    try:
        report = parse_send_json(out)
    except ToolOutputError as error:
        module.fail_json(msg='%s: %s' % (to_native(error), err.strip()), rc=rc, stderr=err)
    if rc != 0 or not report['ok']:
        module.fail_json(msg=failure_message(report, err), cause=report['exit_cause'],
                         refused=report['refused'], rc=rc, stderr=err)
    return report


def run_commit(module, program):
    params = module.params
    report_path = os.path.join(module.tmpdir, 'commit.json')
    rc, out, err = module.run_command(
        command(program, params['ini'], ['settings', 'write', '--report', report_path],
                params['port']))
    if rc == 0:
        return
    port_report = None
    if os.path.exists(report_path):
        with open(report_path) as report:
            port_report = parse_port_report(report.read())
    port_report = port_report or {}
    module.fail_json(msg='settings sent, not committed: %s'
                     % (port_report.get('message') or err.strip() or 'zelmor failed'),
                     cause=port_report.get('exit_cause', 'failed'), rc=rc, stderr=err)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            port=dict(type='str'),
            src=dict(type='path'),
            settings=dict(type='dict'),
            commit=dict(type='bool', default=False),
            ini=dict(type='path'),
            zelmor_path=dict(type='path'),
        ),
        required_one_of=[('src', 'settings')],
        supports_check_mode=True,
    )
    params = module.params
    try:
        wanted = wanted_settings(params['settings'])
    except ValueError as error:
        module.fail_json(msg=to_native(error))
    src_text = ''
    if params['src']:
        try:
            with open(params['src'], 'rb') as src:
                src_text = src.read().decode('utf-8', 'replace')
        except (IOError, OSError) as error:
            module.fail_json(msg='cannot read src %s: %s' % (params['src'], to_native(error)))
    listing_path = os.path.join(module.tmpdir, 'wanted.txt')
    with open(listing_path, 'w') as listing:
        listing.write(merge_listing(src_text, wanted))

    program = program_path(params['zelmor_path'],
                           lambda name: module.get_bin_path(name, required=True))
    report = run_send(module, program, listing_path, module.check_mode)
    changes = changed_settings(report)
    sent = [line['number'] for line in report['sent']]
    changed = bool(sent)
    committed = False
    if changed and params['commit'] and not module.check_mode:
        run_commit(module, program)
        committed = True
    result = dict(
        changed=changed,
        changed_settings=[dict((key, s[key]) for key in ('number', 'name', 'printer', 'wanted'))
                          for s in changes],
        sent=sent,
        committed=committed,
    )
    if module._diff:
        result['diff'] = build_diff(report, params['port'])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
