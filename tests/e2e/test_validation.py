"""Number fields: values out of range are flagged; the count and interval block taking, and so does
the number of snapshots to keep while a series keeps only its newest."""
from tarnwick_e2e import Atspi, TarnwickTestCase, is_checked, is_enabled, is_invalid, press, text_of, wait_until

COUNT = 'Number of Snapshots'
INTERVAL = 'Snapshot Interval (seconds)'
TIMEOUT = 'Snapshot Timeout (seconds)'
KEEP = 'Snapshots to Keep'


class ValidationTest(TarnwickTestCase):

    def start_ready(self):
        self.standin.create_vms('A')
        app = self.start_app(self.settings(vm_name='A'))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        return app

    def test_a_count_or_interval_out_of_range_flags_its_field_and_blocks_taking(self):
        app = self.start_ready()
        take = app.button('Take Snapshots')
        cases = [
            (COUNT, '0', 'Must be integer in [1,500].'),
            (COUNT, '501', 'Must be integer in [1,500].'),
            (COUNT, '', 'Must be integer in [1,500].'),
            (INTERVAL, '36001', 'Must be integer in [1,36000].'),
            (INTERVAL, '0', 'Must be integer in [1,36000].'),
        ]
        for name, typed, reason in cases:
            with self.subTest(field=name, typed=typed):
                field = app.entry(name)
                app.type_into(field, typed)
                wait_until(lambda: is_invalid(field) and field.get_description() == reason, what=f'{name} flagged')
                self.assertFalse(is_enabled(take))
                app.type_into(field, '7')
                wait_until(lambda: not is_invalid(field), what=f'{name} valid again')
                self.assertTrue(is_enabled(take))

    def test_a_timeout_out_of_range_is_flagged_but_never_blocks_taking(self):
        app = self.start_ready()
        press(app.button('Settings'))
        timeout = app.entry(TIMEOUT)
        for typed, flagged in [('5', True), ('601', True), ('10', False), ('600', False)]:
            with self.subTest(typed=typed):
                app.type_into(timeout, typed)
                reason = 'Must be integer in [10,600].' if flagged else ''
                wait_until(lambda: is_invalid(timeout) == flagged and timeout.get_description() == reason,
                           what=f'the timeout {typed} checked')
        app.type_into(timeout, '5')
        wait_until(lambda: is_invalid(timeout), what='the timeout flagged')
        app.key('Escape')
        wait_until(lambda: not app.is_shown(Atspi.Role.DIALOG, 'Settings'), what='the Settings panel closed')
        self.assertTrue(is_enabled(app.button('Take Snapshots')))

    def test_snapshots_to_keep_out_of_range_blocks_taking_only_while_keeping_is_on(self):
        app = self.start_ready()
        cases = [
            # keeping on, typed, flagged, "Take Snapshots" enabled
            (False, '0', True, True),
            (False, '251', True, True),
            (True, '251', True, False),
            (True, '', True, False),
            (True, '250', False, True),
            (True, '1', False, True),
            (True, '0', True, False),
            (False, '0', True, True),
        ]
        for on, typed, flagged, enabled in cases:
            with self.subTest(on=on, typed=typed):
                press(app.button('Settings'))
                keep = app.entry(KEEP)
                keeping = app.switch('Keep Only the Newest')
                if is_checked(keeping) != on:
                    press(keeping)
                    wait_until(lambda: is_checked(keeping) == on, what='the switch flipped')
                app.type_into(keep, typed)
                reason = 'Must be integer in [1,250].' if flagged else ''
                wait_until(lambda: is_invalid(keep) == flagged and keep.get_description() == reason,
                           what=f'{typed} checked')
                # The form lies below the panel, out of reach until it closes.
                app.key('Escape')
                wait_until(lambda: not app.is_shown(Atspi.Role.DIALOG, 'Settings'), what='the panel closed')
                self.assertEqual(is_enabled(app.button('Take Snapshots')), enabled)

    def test_arrow_and_page_keys_step_a_field_by_its_own_step_within_its_range(self):
        app = self.start_ready()
        cases = [
            # field, key, shown afterwards
            (INTERVAL, 'Up', '330'),
            (INTERVAL, 'Page_Down', '30'),
            (INTERVAL, 'Down', '1'),
            (INTERVAL, 'Down', '1'),
            (COUNT, 'Page_Up', '20'),
            (COUNT, 'Down', '19'),
        ]
        for name, key, shown in cases:
            with self.subTest(field=name, key=key):
                field = app.entry(name)
                app.focus(field)
                app.key(key)
                wait_until(lambda: text_of(field) == shown, what=f'{name} showing {shown}')
        app.type_into(app.entry(COUNT), '500')
        app.focus(app.entry(COUNT))
        app.key('Up')
        wait_until(lambda: text_of(app.entry(COUNT)) == '500', what='the count kept at its maximum')
        self.assertTrue(is_enabled(app.button('Take Snapshots')))
