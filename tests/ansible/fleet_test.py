#!/usr/bin/env python3
# The zelmor.printer collection as a fleet uses it: ansible-playbook against an inventory of
# kiosks, each a local host with its own virtual printer on a pseudo-terminal and its own
# settings file, run with several forks. What the printers read (their logs), store (their state
# and firmware files) and what Ansible reports per host (the tree callback) are checked.
#   fleet_test.py --zelmor PROGRAM --sim PRINTER_SIM

import argparse
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
ARGS = None
# A printer's log line of a settings line it read: "<- "281,00012\r\n": setting 281 = 12".
SETTING_READ = re.compile(r'<- "(\d+,\d+)\\r\\n": (?:setting \d+|commit)')
DEADLINE = 20  # seconds; only a broken run waits this long


def wait_for(predicate, what):
    end = time.monotonic() + DEADLINE
    while not predicate():
        if time.monotonic() > end:
            raise AssertionError('waited in vain for ' + what)
        time.sleep(0.02)


class Kiosk:
    """One host: its folder, its settings file and its virtual printer."""

    def __init__(self, root, name, wanted, faults=(), listing=None):
        self.name = name
        self.wanted = wanted
        self.folder = os.path.join(root, name)
        os.makedirs(self.folder)
        self.log_path = os.path.join(self.folder, 'printer.log')
        self.state = os.path.join(self.folder, 'printer.state')
        self.firmware_out = os.path.join(self.folder, 'firmware-out.bin')
        self.listing = None
        if listing is not None:
            self.listing = os.path.join(self.folder, 'wanted.txt')
            with open(self.listing, 'w') as out:
                out.write(listing)
        with open(self.log_path, 'w') as log:
            self.printer = subprocess.Popen(
                [ARGS.sim, '--state', self.state, '--firmware-out', self.firmware_out] +
                list(faults),
                stdout=subprocess.PIPE, stderr=log)
        ready, _, _ = select.select([self.printer.stdout], [], [], 10)
        self.device = self.printer.stdout.readline().decode().strip() if ready else ''
        if not self.device:
            raise RuntimeError('the virtual printer of %s named no device' % name)
        self.ini = os.path.join(self.folder, 'ZelmorMaintenance.ini')
        with open(self.ini, 'w') as ini:
            ini.write('[PortDevices]\nCOM1=%s\n[InitialConnect]\nLanguage=1\nPORT____=COM1\n'
                      'BAUDRATE=19200\nPARITYBT=3\nSTOP_BIT=1\nDATALENG=8\nBUSYCTRL=0\n'
                      'COM_____=COM1\n' % self.device)
        self.log_mark = 0

    def stop(self):
        self.printer.terminate()
        self.printer.wait(10)

    def log(self):
        with open(self.log_path, errors='replace') as log:
            return log.read()

    def mark(self):
        """Later calls of new_log() see only what the printer logs from now on."""
        self.log_mark = len(self.log())

    def new_log(self):
        return self.log()[self.log_mark:]

    def settings_read(self):
        return SETTING_READ.findall(self.new_log())

    def host_vars(self):
        variables = {
            'ansible_connection': 'local',
            'ansible_python_interpreter': sys.executable,
            'kiosk_ini': self.ini,
            'kiosk_folder': self.folder,
            'wanted': self.wanted,
        }
        if self.listing:
            variables['listing'] = self.listing
        return variables


# Every run sets the settings, then the firmware (the first run looks at the ports first); what each module said goes to the kiosk's
# folder, also in check mode, for the test to read (a host that failed has its failure in the
# tree callback's file instead).
PLAYBOOK = '''
- hosts: kiosks
  gather_facts: false
  tasks:
    - name: The kiosk's ports
      zelmor.printer.ports:
        ini: "{{ kiosk_ini }}"
      when: check_ports
    - name: COM1 is the kiosk's printer and opens
      ansible.builtin.assert:
        that:
          - (zelmor_ports | selectattr('name', 'equalto', 'COM1') | first).opens
          - (zelmor_ports | selectattr('name', 'equalto', 'COM1') | first).device != ''
      when: check_ports
    - name: Printer settings
      zelmor.printer.settings:
        port: COM1
        ini: "{{ kiosk_ini }}"
        src: "{{ listing | default(omit) }}"
        settings: "{{ wanted }}"
        commit: true
        zelmor_path: "{{ zelmor_program | default(omit) }}"
      register: settings_result
    - name: The printer's firmware
      zelmor.printer.firmware:
        port: COM1
        ini: "{{ kiosk_ini }}"
        image: "{{ image }}"
        state_dir: "{{ kiosk_folder }}/state"
        retries: "{{ firmware_retries | default(omit) }}"
        force: "{{ force | default(false) }}"
      register: firmware_result
    - name: What the modules said
      ansible.builtin.copy:
        content: "{{ {'settings': settings_result, 'firmware': firmware_result} | to_json }}"
        dest: "{{ kiosk_folder }}/{{ run_name }}.json"
      check_mode: false
      changed_when: false
'''


class Fleet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='zelmor-fleet-')
        # The collection as users get it: built by the script, installed from its archive.
        built = os.path.join(cls.root, 'built')
        subprocess.run([os.path.join(SOURCE, 'scripts', 'ansible-collection'), built],
                       check=True, stdout=subprocess.DEVNULL)
        cls.collections = os.path.join(cls.root, 'collections')
        subprocess.run(['ansible-galaxy', 'collection', 'install', '-p', cls.collections,
                        os.path.join(built, 'zelmor-printer-1.0.0.tar.gz')],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.kiosks = {}
        try:
            for name, wanted, faults, listing in [
                ('k1', {281: 12, 16: 3}, (), None),
                ('k2', {281: 20}, (), None),
                # The mapping's 282 wins over the listing's.
                ('k3', {16: 2, 282: 11}, (), '# the fleet\n282,00015\n017,00001  # kind\n'),
                ('k4', {281: 12}, ('--silent',), None),
                ('k5', {281: 70000, 16: 3}, (), None),
                # Takes its settings, refuses every firmware block.
                ('k6', {281: 30}, ('--nak-all',), None),
            ]:
                cls.kiosks[name] = Kiosk(cls.root, name, wanted, faults, listing)
        except BaseException:
            cls.tearDownClass()
            raise
        inventory = {'kiosks': {'hosts': {k.name: k.host_vars()
                                          for k in cls.kiosks.values()}}}
        # One host names the program itself; the others find it through the environment.
        inventory['kiosks']['hosts']['k1']['zelmor_program'] = ARGS.zelmor
        inventory['kiosks']['hosts']['k6']['firmware_retries'] = 1
        cls.inventory = os.path.join(cls.root, 'inventory.yml')
        with open(cls.inventory, 'w') as out:
            json.dump(inventory, out)  # JSON is YAML
        cls.image = os.path.join(cls.root, 'image.bin')
        with open(cls.image, 'wb') as out:
            out.write(os.urandom(4096))
        cls.runs = 0
        # Nothing of the user's own configuration.
        cls.config = os.path.join(cls.root, 'ansible.cfg')
        with open(cls.config, 'w') as out:
            out.write('[defaults]\n')

    @classmethod
    def tearDownClass(cls):
        for kiosk in cls.kiosks.values():
            kiosk.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def play(self, *options, hosts=None, force=False, check_ports=False):
        """Runs the playbook: its exit status, its output, what each host's modules said (or the
        failure that ended the host) and each host's counts from the recap."""
        Fleet.runs += 1
        name = 'run%d' % Fleet.runs
        run = os.path.join(self.root, name)
        tree = os.path.join(run, 'tree')
        os.makedirs(tree)
        path = os.path.join(run, 'play.yml')
        with open(path, 'w') as out:
            out.write(PLAYBOOK)
        for kiosk in self.kiosks.values():
            kiosk.mark()
        env = dict(os.environ,
                   ZELMOR_PROGRAM=ARGS.zelmor,
                   ANSIBLE_CONFIG=self.config,
                   ANSIBLE_COLLECTIONS_PATH=self.collections,
                   ANSIBLE_COLLECTIONS_SCAN_SYS_PATH='false',
                   ANSIBLE_CALLBACKS_ENABLED='ansible.builtin.tree',
                   ANSIBLE_CALLBACK_TREE_DIR=tree,
                   ANSIBLE_LOCAL_TEMP=os.path.join(run, 'local'),
                   ANSIBLE_REMOTE_TEMP=os.path.join(run, 'remote'),
                   ANSIBLE_HOME=os.path.join(run, 'home'),
                   ANSIBLE_NOCOLOR='1',
                   ANSIBLE_RETRY_FILES_ENABLED='false')
        extra = {'image': self.image, 'force': force, 'run_name': name,
                 'check_ports': check_ports}
        command = ['ansible-playbook', '-i', self.inventory, '--forks', '5',
                   '--extra-vars', json.dumps(extra), path] + list(options)
        if hosts:
            command += ['--limit', ','.join(hosts)]
        started = time.monotonic()
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=300)
        print('%s: %.1f s' % (name, time.monotonic() - started), file=sys.stderr)
        output = done.stdout.decode(errors='replace')
        results = {}
        for kiosk in self.kiosks.values():
            said = os.path.join(kiosk.folder, name + '.json')
            if os.path.exists(said):
                with open(said) as result:
                    results[kiosk.name] = json.load(result)
            elif os.path.exists(os.path.join(tree, kiosk.name)):
                with open(os.path.join(tree, kiosk.name)) as result:
                    results[kiosk.name] = {'failure': json.load(result)}
        return done.returncode, output, results, recap(output)

    def wait_logged(self, kiosk, text, times=1):
        wait_for(lambda: kiosk.new_log().count(text) >= times, '%s: %s' % (kiosk.name, text))

    def test_fleet(self):
        k = self.kiosks
        good = ['k1', 'k2', 'k3']
        refuser = k['k6']
        # Number, printer's value, wanted value, name: in the order of the listing handed to the
        # tool (the mapping after the source's lines, in number order).
        expected = {
            'k1': [(16, 1, 3, 'Head Divide'), (281, 10, 12, 'Upper End Distance')],
            'k2': [(281, 10, 20, 'Upper End Distance')],
            'k3': [(17, 0, 1, 'Paper Select'), (16, 1, 2, 'Head Divide'),
                   (282, 10, 11, 'Lower End Distance')],
            'k6': [(281, 10, 30, 'Upper End Distance')],
        }
        # What the printers read: in the window's order of sending, then the commit.
        expected_lines = {
            'k1': ['281,00012', '016,00003', '999,00000'],
            'k2': ['281,00020', '999,00000'],
            'k3': ['282,00011', '016,00002', '017,00001', '999,00000'],
            'k6': ['281,00030', '999,00000'],
        }
        with open(self.image, 'rb') as image:
            image_bytes = image.read()

        def loads(kiosk):
            return kiosk.new_log().count('firmware start')

        def assert_failed(host, results, counts, cause, words):
            self.assertEqual(counts[host]['failed'], 1, counts)
            failure = results[host]['failure']
            self.assertEqual(failure['cause'], cause, failure)
            for word in words:
                self.assertIn(word, failure['msg'])
            # It failed before a settings line: the printer read the request only.
            self.wait_logged(k[host], 'settings request')
            self.assertEqual(k[host].settings_read(), [], k[host].new_log())
            self.assertEqual(loads(k[host]), 0)

        with self.subTest('check mode reads every printer and sends nothing'):
            rc, output, results, counts = self.play('--check', '--diff', check_ports=True)
            self.assertEqual(rc, 2, output)
            self.assertEqual(diff_lines(output), expected_diff(expected), output)
            for host in good + ['k6']:
                self.assertEqual(counts[host], {'changed': 2, 'failed': 0}, output)
                said = results[host]
                self.assertTrue(said['settings']['changed'])
                self.assertFalse(said['settings']['committed'])
                self.assertEqual([s['number'] for s in said['settings']['changed_settings']],
                                 [s[0] for s in expected[host]])
                self.assertTrue(said['firmware']['changed'])
                self.assertIn('would load ' + self.image, said['firmware']['msg'])
                self.wait_logged(k[host], 'settings request')
                self.assertEqual(k[host].settings_read(), [], k[host].new_log())
                self.assertEqual(loads(k[host]), 0)
                self.assertFalse(os.path.exists(k[host].firmware_out))
            assert_failed('k4', results, counts, 'silent', ['printer silent'])
            assert_failed('k5', results, counts, 'file',
                          ['281,70000', "outside the setting's limits"])

        with self.subTest('the first run changes the good printers, the others fail alone'):
            rc, output, results, counts = self.play('--diff')
            self.assertEqual(rc, 2, output)
            self.assertEqual(diff_lines(output), expected_diff(expected), output)
            # The settings went out; the firmware failed, and no record says it is loaded.
            self.assertEqual(counts['k6'], {'changed': 1, 'failed': 1}, output)
            self.wait_logged(refuser, 'values stored')
            self.assertEqual(refuser.settings_read(), expected_lines['k6'])
            self.assertEqual(results['k6']['failure']['cause'], 'refused', results['k6'])
            self.assertFalse(os.path.exists(results['k6']['failure']['record']))
            self.assertEqual(loads(refuser), 1)
            # A printer waits a while for the blocks of a load its host gave up; it reads
            # settings again only after that.
            self.wait_logged(refuser, 'back to reading lines')
            for host in good:
                self.assertEqual(counts[host], {'changed': 2, 'failed': 0}, output)
                said = results[host]
                self.assertTrue(said['settings']['committed'])
                self.assertEqual(
                    [(s['number'], s['printer'], s['wanted'], s['name'])
                     for s in said['settings']['changed_settings']], expected[host])
                self.assertEqual(said['settings']['sent'],
                                 [int(line[:3]) for line in expected_lines[host][:-1]])
                self.wait_logged(k[host], 'values stored')
                self.assertEqual(k[host].settings_read(), expected_lines[host])
                self.assertTrue(said['firmware']['loaded'])
                wait_for(lambda: os.path.exists(k[host].firmware_out), host + ' image')
                with open(k[host].firmware_out, 'rb') as stored:
                    self.assertEqual(stored.read()[:len(image_bytes)], image_bytes)
                self.assertEqual(loads(k[host]), 1)
            assert_failed('k4', results, counts, 'silent', ['printer silent'])
            refused = results['k5']['failure']
            self.assertEqual([r['fault'] for r in refused['refused']], ['outside-limits'])
            assert_failed('k5', results, counts, 'file',
                          ['281,70000', "outside the setting's limits"])

        with self.subTest('the second run changes nothing, loads nothing, tries a failed load again'):
            rc, output, results, counts = self.play('--diff', hosts=good + ['k6'])
            self.assertEqual(rc, 2, output)
            self.assertEqual(diff_lines(output), [], output)
            self.assertEqual(counts['k6'], {'changed': 0, 'failed': 1}, output)
            # The load ran again, without a record before it, and was refused again.
            again = results['k6']['failure']
            self.assertEqual((again['cause'], again['previous_sha256']), ('refused', None), again)
            self.wait_logged(refuser, 'firmware start')
            self.assertEqual(refuser.settings_read(), [], refuser.new_log())
            for host in good:
                self.assertEqual(counts[host], {'changed': 0, 'failed': 0}, output)
                said = results[host]
                self.assertEqual(said['settings']['sent'], [])
                self.assertFalse(said['settings']['committed'])
                self.assertFalse(said['firmware']['loaded'])
                self.wait_logged(k[host], 'settings request')
                self.assertEqual(k[host].settings_read(), [], k[host].new_log())
                self.assertEqual(loads(k[host]), 0)

        with self.subTest('force loads the firmware again'):
            rc, output, results, counts = self.play(hosts=good, force=True)
            self.assertEqual(rc, 0, output)
            for host in good:
                self.assertEqual(counts[host], {'changed': 1, 'failed': 0}, output)
                self.assertTrue(results[host]['firmware']['loaded'])
                self.assertFalse(results[host]['settings']['changed'])
                self.wait_logged(k[host], 'firmware start')
                self.assertEqual(loads(k[host]), 1)


def recap(output):
    """Each host's changed and failed counts from the play recap."""
    counts = {}
    for host, changed, failed in re.findall(
            r'^(\w+)\s+: ok=\d+\s+changed=(\d+)\s+unreachable=\d+\s+failed=(\d+)', output,
            re.MULTILINE):
        counts[host] = {'changed': int(changed), 'failed': int(failed)}
    return counts


def diff_lines(output):
    """The settings lines of the diffs in the output, each with the host it was shown for."""
    lines = []
    pending = []
    for line in output.splitlines():
        if re.match(r'^[-+]\d{3},', line):
            pending.append(line)
            continue
        host = re.match(r'^(?:changed|ok): \[(\w+)\]', line)
        if host:
            lines += [(host.group(1), diff) for diff in pending]
            pending = []
    return sorted(lines + [('?', diff) for diff in pending])


def expected_diff(expected):
    lines = []
    for host, settings in expected.items():
        for number, before, after, name in settings:
            lines.append((host, '-%03d,%05d  # %s' % (number, before, name)))
            lines.append((host, '+%03d,%05d  # %s' % (number, after, name)))
    return sorted(lines)


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--zelmor', required=True)
    parser.add_argument('--sim', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
