"""Service administration of the Kelmond emulator: the service configuration dictionary.

Mixed into the emulator's service (AdminService) and its steering interface (AdminControl).
Standard library only.
"""

# The configuration a fresh service reports (new key names).
DEFAULT_CONFIG = {
    "autostart": 0,
    "autoreload": 1,
    "autoreloaddelay": 5,
    "zeroonexit": 0,
    "zeroonerror": 0,
    "replace_ios": "",
    "reset_driver_action": 2,
    "plcserver": 0,
    "plcserveracl": "",
    "mqtt": 0,
    "xmlrpc": 1,
    "xmlrpcacl": "127.0.0.1,4",
    "plcprogram": "program.py",
    "plcarguments": "",
    "plcworkdir_set_uid": 0,
    "plcprogram_watchdog": 0,
}


class AdminService:
    """Service methods of the administration dialogs; each runs under the emulator's lock."""

    ADMIN_LEVELS = {
        "get_config": 2,
        "set_config": 2,
    }

    def init_admin(self, args):
        self.config = dict(DEFAULT_CONFIG)
        self.config["plcworkdir"] = self.state_dir + "/program"
        self.config_refusal = None  # None: set_config saves; False: answers false; text: a fault

    def get_config(self):
        return dict(self.config)

    def set_config(self, config, confirmed):
        if self.config_refusal is False:
            return False
        if self.config_refusal:
            raise Exception(self.config_refusal)
        self.config = dict(config)
        return True


class AdminControl:
    """Steering of the administration methods, on the emulator's control path."""

    def set_config_values(self, values):
        """Replaces the whole configuration dictionary."""
        with self.k.lock:
            self.k.config = dict(values)
        return True

    def config(self):
        with self.k.lock:
            return dict(self.k.config)

    def refuse_config(self, how):
        """"": set_config saves; "false": it answers false; any other text: a fault with that text."""
        with self.k.lock:
            self.k.config_refusal = None if how == "" else (False if how == "false" else how)
        return True
