#!/usr/bin/python
# -*- coding: utf-8 -*-
# MIT License, see the LICENSE file of ZelmorMaintenance.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: ports
short_description: The host's printer ports as facts
description:
  - Runs C(zelmor ports --json) on the managed host and returns its listing as facts
    C(zelmor_ports) (C(COM1) to C(COM8) and C(LPT1) to C(LPT3), each with its device, whether it
    opens, and why not) and C(zelmor_other_devices) (the serial and parallel devices found under
    no port name).
  - Changes nothing; the ports are only opened to see whether they open.
version_added: "1.0.0"
author: ZelmorMaintenance developers
requirements:
  - C(zelmor) 1.0.0 or later on the managed host (package C(zelmor))
options:
  ini:
    description:
      - The settings file C(zelmor) reads (its C(--ini)), whose C([PortDevices]) maps the names.
    type: path
  zelmor_path:
    description:
      - The C(zelmor) program to run. Without it, the environment variable C(ZELMOR_PROGRAM),
        else C(zelmor) on the C(PATH).
    type: path
notes:
  - Supports check mode.
seealso:
  - module: zelmor.printer.settings
'''

EXAMPLES = r'''
- name: Which ports the kiosk has
  zelmor.printer.ports:

- name: Stop when COM1 does not open
  ansible.builtin.assert:
    that: zelmor_ports | selectattr('name', 'equalto', 'COM1') | map(attribute='opens') | first
    fail_msg: "COM1: {{ zelmor_ports | selectattr('name', 'equalto', 'COM1') | map(attribute='message') | first }}"
'''

RETURN = r'''
ansible_facts:
  description: The facts.
  returned: always
  type: complex
  contains:
    zelmor_ports:
      description: One entry per port name, as C(zelmor ports --json) lists it (name, device,
        node, description, opens, cause, message, group, only_root).
      type: list
      elements: dict
      sample: [{"name": "COM1", "device": "/dev/ttyS0", "node": "/dev/ttyS0",
                "description": "16550A UART", "opens": true, "cause": null, "message": null,
                "group": null, "only_root": false}]
    zelmor_other_devices:
      description: The devices found under no port name, each with the name to put into
        C([PortDevices]).
      type: list
      elements: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_native
from ansible_collections.zelmor.printer.plugins.module_utils.zelmor import (
    ToolOutputError, command, parse_ports_json, program_path)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            ini=dict(type='path'),
            zelmor_path=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    program = program_path(module.params['zelmor_path'],
                           lambda name: module.get_bin_path(name, required=True))
    rc, out, err = module.run_command(
        command(program, module.params['ini'], ['ports', '--json']))
    if rc != 0:
        module.fail_json(msg=err.strip() or 'zelmor ports failed', rc=rc, stderr=err)
    try:
        facts = parse_ports_json(out)
    except ToolOutputError as error:
        module.fail_json(msg=to_native(error), rc=rc, stderr=err)
    module.exit_json(changed=False, ansible_facts=facts)


if __name__ == '__main__':
    main()
