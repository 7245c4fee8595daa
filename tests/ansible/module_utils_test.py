#!/usr/bin/env python3
# The zelmor.printer modules' own logic without Ansible: the listing they hand the tool, the JSON
# they read back, the diff they show and the firmware record they keep.
#   module_utils_test.py [unittest options]

import importlib.util
import json
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
UTILS = os.path.join(HERE, '..', '..', 'contrib', 'ansible', 'zelmor', 'printer', 'plugins',
                     'module_utils', 'zelmor.py')
_spec = importlib.util.spec_from_file_location('zelmor_module_utils', UTILS)
zelmor = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(zelmor)


def send_report(**changes):
    """A `settings send --json` object as the tool prints it, with `changes` applied."""
    report = {
        'ok': True, 'exit_status': 0, 'exit_cause': 'done', 'message': 'Finish Send Data',
        'dry_run': False,
        'settings': [
            {'number': 281, 'name': 'Upper End Distance', 'printer': 10, 'wanted': 12,
             'changed': True},
            {'number': 15, 'name': 'Paper Width Set', 'printer': 80, 'wanted': 80,
             'changed': False},
            {'number': 16, 'name': 'Head Divide', 'printer': 1, 'wanted': 3, 'changed': True},
            {'number': 22, 'name': None, 'printer': 100, 'wanted': 100, 'changed': False},
        ],
        'refused': [], 'sent': [{'number': 281, 'value': 12}, {'number': 16, 'value': 3}],
        'commit': False, 'committed': False,
    }
    report.update(changes)
    return report


class WantedSettings(unittest.TestCase):
    def test_numbers_and_values_as_yaml_and_json_give_them(self):
        cases = [
            ({281: 12, 16: 3}, {16: 3, 281: 12}),
            ({'281': '12', '016': 3}, {16: 3, 281: 12}),
            ({'281': ' -1 '}, {281: -1}),
            (None, {}),
        ]
        for given, expected in cases:
            with self.subTest(given=given):
                self.assertEqual(zelmor.wanted_settings(given), expected)
                self.assertEqual(list(zelmor.wanted_settings(given)), sorted(expected))

    def test_what_is_no_setting_or_value_is_refused_with_its_name(self):
        cases = [
            ({'abc': 1}, "'abc'"),
            ({0: 1}, 'not from 1 to 999'),
            ({1000: 1}, 'not from 1 to 999'),
            ({281: 'twelve'}, 'value of setting 281'),
            ({281: 1.5}, 'value of setting 281'),
            ({281: True}, 'value of setting 281'),
            ({'16': 1, '016': 2}, 'given twice'),
        ]
        for given, words in cases:
            with self.subTest(given=given):
                with self.assertRaises(ValueError) as caught:
                    zelmor.wanted_settings(given)
                self.assertIn(words, str(caught.exception))


class MergeListing(unittest.TestCase):
    def test_the_mapping_replaces_its_settings_lines_and_keeps_every_other_line(self):
        src = ('# fleet\n016,00001  # Head Divide: None\n281,00010\n'
               ' 282 , 7 # spaced\nnot a line\n')
        self.assertEqual(zelmor.merge_listing(src, {16: 3, 282: 11}),
                         '# fleet\n281,00010\nnot a line\n016,00003\n282,00011\n')

    def test_values_keep_their_sign_and_an_empty_source_gives_the_mapping_alone(self):
        self.assertEqual(zelmor.merge_listing('', {281: -1, 15: 80}),
                         '281,-1\n015,00080\n')
        self.assertEqual(zelmor.merge_listing('015,00080\r\n', {}), '015,00080\n')


class SendJson(unittest.TestCase):
    def test_the_documented_object_is_read_as_it_is(self):
        report = send_report()
        self.assertEqual(zelmor.parse_send_json(json.dumps(report)), report)

    def test_anything_else_is_no_report(self):
        no_sent = send_report()
        del no_sent['sent']
        no_name = send_report()
        del no_name['settings'][0]['name']
        cases = [
            ('', 'no JSON'),
            ('Finish Send Data\n', 'no JSON'),
            ('[1, 2]', 'not an object'),
            (json.dumps(no_sent), 'without sent'),
            (json.dumps(no_name), 'lacks name'),
        ]
        for text, words in cases:
            with self.subTest(text=text[:30]):
                with self.assertRaises(zelmor.ToolOutputError) as caught:
                    zelmor.parse_send_json(text)
                self.assertIn(words, str(caught.exception))

    def test_the_changed_settings_in_the_files_order(self):
        self.assertEqual([s['number'] for s in zelmor.changed_settings(send_report())],
                         [281, 16])
        self.assertEqual(zelmor.changed_settings(send_report(settings=[])), [])


class Diff(unittest.TestCase):
    def test_only_the_changed_settings_named_before_and_after(self):
        diff = zelmor.build_diff(send_report(), 'COM1')
        self.assertEqual(diff['before'],
                         '281,00010  # Upper End Distance\n016,00001  # Head Divide\n')
        self.assertEqual(diff['after'],
                         '281,00012  # Upper End Distance\n016,00003  # Head Divide\n')
        self.assertEqual(diff['before_header'], 'COM1 (printer)')
        self.assertEqual(diff['after_header'], 'COM1 (wanted)')

    def test_an_unnamed_or_negative_value_and_nothing_changed(self):
        report = send_report(settings=[{'number': 22, 'name': None, 'printer': 5, 'wanted': -2,
                                        'changed': True}])
        diff = zelmor.build_diff(report, None)
        self.assertEqual((diff['before'], diff['after']), ('022,00005\n', '022,-2\n'))
        self.assertEqual(diff['before_header'], 'printer (printer)')
        unchanged = zelmor.build_diff(send_report(settings=[]), 'COM1')
        self.assertEqual((unchanged['before'], unchanged['after']), ('', ''))


class Failure(unittest.TestCase):
    def test_the_tools_message_then_each_refused_line(self):
        report = send_report(ok=False, message='nothing was sent', refused=[
            {'line': 2, 'text': '281,70000', 'fault': 'outside-limits',
             'reason': "outside the setting's limits (0..300)"}])
        self.assertEqual(zelmor.failure_message(report),
                         "nothing was sent; line 2: outside the setting's limits (0..300): "
                         "281,70000")

    def test_without_a_message_the_tools_standard_error(self):
        self.assertEqual(zelmor.failure_message({'message': ''}, 'zelmor: no port\n'),
                         'zelmor: no port')
        self.assertEqual(zelmor.failure_message({}), 'zelmor failed')

    def test_a_port_report_is_its_one_object(self):
        one = [{'port': 'COM1', 'ok': False, 'exit_cause': 'silent'}]
        self.assertEqual(zelmor.parse_port_report(json.dumps(one)), one[0])
        for text in ('', '[]', json.dumps(one * 2), '{"port": "COM1"}'):
            with self.subTest(text=text):
                self.assertIsNone(zelmor.parse_port_report(text))


class Ports(unittest.TestCase):
    def test_the_listing_becomes_two_facts(self):
        listing = {'ports': [{'name': 'COM1', 'opens': True}], 'other_devices': [{'name': 'x'}]}
        self.assertEqual(zelmor.parse_ports_json(json.dumps(listing)),
                         {'zelmor_ports': listing['ports'],
                          'zelmor_other_devices': listing['other_devices']})
        for text in ('COM1 /dev/ttyS0', '{"other_devices": []}', '[]'):
            with self.subTest(text=text):
                with self.assertRaises(zelmor.ToolOutputError):
                    zelmor.parse_ports_json(text)


class Program(unittest.TestCase):
    def test_the_option_then_the_environment_then_the_path(self):
        found = lambda name: '/usr/bin/' + name
        saved = os.environ.pop(zelmor.PROGRAM_ENVIRONMENT, None)
        try:
            self.assertEqual(zelmor.program_path(None, found), '/usr/bin/zelmor')
            os.environ[zelmor.PROGRAM_ENVIRONMENT] = '/build/app/zelmor'
            self.assertEqual(zelmor.program_path(None, found), '/build/app/zelmor')
            self.assertEqual(zelmor.program_path('/opt/zelmor', found), '/opt/zelmor')
        finally:
            os.environ.pop(zelmor.PROGRAM_ENVIRONMENT, None)
            if saved is not None:
                os.environ[zelmor.PROGRAM_ENVIRONMENT] = saved

    def test_arguments_stay_one_word_each(self):
        self.assertEqual(zelmor.command('zelmor', 'my kiosk.ini', ['settings', 'send', 'a b'],
                                        'COM1; rm -rf /'),
                         ['zelmor', '--ini=my kiosk.ini', 'settings', 'send', 'a b',
                          '--port=COM1; rm -rf /'])
        self.assertEqual(zelmor.command('zelmor', '-x.ini', ['ports'], '--help')[1:],
                         ['--ini=-x.ini', 'ports', '--port=--help'])
        self.assertEqual(zelmor.command('zelmor', None, ['ports', '--json']),
                         ['zelmor', 'ports', '--json'])


class FirmwareRecord(unittest.TestCase):
    def test_each_port_has_a_file_inside_the_folder(self):
        cases = [
            ('COM1', 'COM1.json'),
            ('/dev/serial/by-id/usb-A1-if00', '_dev_serial_by-id_usb-A1-if00.json'),
            ('../../etc/passwd', '.._.._etc_passwd.json'),
            ('..', '__.json'),
            (None, 'default.json'),
        ]
        for port, name in cases:
            with self.subTest(port=port):
                path = zelmor.record_path('/state', port)
                self.assertEqual(path, os.path.join('/state', name))
                self.assertEqual(os.path.dirname(path), '/state')

    def test_loaded_when_forced_or_another_image(self):
        cases = [
            (None, 'aa', False, True),
            ('aa', 'aa', False, False),
            ('aa', 'bb', False, True),
            ('aa', 'aa', True, True),
        ]
        for recorded, image, force, needed in cases:
            with self.subTest(recorded=recorded, image=image, force=force):
                self.assertEqual(zelmor.firmware_needed(recorded, image, force), needed)

    def test_a_record_is_written_whole_read_back_and_forgotten(self):
        with tempfile.TemporaryDirectory() as folder:
            path = zelmor.record_path(os.path.join(folder, 'new', 'state'), 'COM1')
            self.assertIsNone(zelmor.read_record(path))
            zelmor.write_record(path, {'sha256': 'ab' * 32, 'image': '/x.bin'})
            self.assertEqual(zelmor.read_record(path), 'ab' * 32)
            self.assertEqual(os.listdir(os.path.dirname(path)), ['COM1.json'])
            with open(path, 'w') as broken:
                broken.write('{"sha256": ')
            self.assertIsNone(zelmor.read_record(path))
            zelmor.forget_record(path)
            zelmor.forget_record(path)
            self.assertFalse(os.path.exists(path))

    def test_the_image_sha256_and_the_default_folder(self):
        with tempfile.NamedTemporaryFile() as image:
            image.write(b'abc')
            image.flush()
            self.assertEqual(zelmor.image_sha256(image.name),
                             'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')
        self.assertEqual(zelmor.default_state_dir({'XDG_STATE_HOME': '/s', 'HOME': '/h'}),
                         '/s/zelmor/firmware')
        self.assertEqual(zelmor.default_state_dir({'HOME': '/h'}),
                         '/h/.local/state/zelmor/firmware')


if __name__ == '__main__':
    unittest.main()
