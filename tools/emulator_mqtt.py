"""The Kelmond emulator's MQTT process-image publisher, as a controller with MQTT enabled runs it.

While the configuration's "mqtt" is 1 it connects to "mqttbroker_address":"mqttport" (TLS when
"mqtttls_set" is 1, with user, password and client id from the configuration) and publishes:

- every "mqttsendinterval" seconds each IO's value on "[basetopic]/io/[ioname]";
- with "mqttsend_on_event" 1, a changed value at once on "[basetopic]/event/[ioname]";
- with "mqttwrite_outputs" 1 it subscribes to "[basetopic]/set/#" and sets the named output to
  the payload ("0"/"1"/"True"/"False" for bits, a decimal integer otherwise).

Payloads are the value as decimal text (bits as "0" and "1"). The configuration is read again on
every round, so a changed dictionary (set_config) takes effect within a tenth of a second; a
changed broker setting reconnects. Needs python3-paho-mqtt; without it MQTT stays off.
"""

import ssl
import threading
import time

try:
    import paho.mqtt.client as paho
except ImportError:  # the emulator works without MQTT
    paho = None

ROUND_S = 0.1
CONNECTION_KEYS = ("mqttbroker_address", "mqttport", "mqtttls_set", "mqttusername", "mqttpassword",
                   "mqttclient_id")


def io_value(image, io):
    if io.bit >= 0:
        return image[io.address] >> io.bit & 1
    return int.from_bytes(bytes(image[io.address:io.address + io.length]), io.byteorder, signed=io.signed)


def parse_payload(io, text):
    """The value a "set" payload names for io, or None when it is none."""
    text = text.strip()
    if io.bit >= 0:
        return {"0": 0, "1": 1, "false": 0, "true": 1}.get(text.lower())
    try:
        value = int(text, 0)
    except ValueError:
        return None
    bits = 8 * io.length
    low, high = (-(1 << bits - 1), (1 << bits - 1) - 1) if io.signed else (0, (1 << bits) - 1)
    return value if low <= value <= high else None


class MqttPublisher:
    """One controller's publisher thread. kelmond is the emulator's service with its lock, its
    configuration, its devices and its image."""

    def __init__(self, kelmond, cafile=None):
        self.k = kelmond
        self.cafile = cafile
        self.client = None
        self.connection = None
        self.connected = False
        self.last = {}  # IO name -> value last published
        self.next_periodic = 0.0
        self.sets = []  # (IO name, payload) that arrived, applied on the publisher's thread
        self.sets_lock = threading.Lock()
        self.published = 0
        self.set_count = 0
        self.set_mid = None  # the subscription to the set topics
        self.acknowledged = set()  # subscriptions the broker acknowledged (on the network thread)
        self.stop = threading.Event()
        if paho is not None:
            threading.Thread(target=self._run, daemon=True).start()

    def status(self):
        return {"connected": self.connected, "published": self.published, "sets": self.set_count,
                "set_subscribed": self.connected and self.set_mid in self.acknowledged}

    def _run(self):
        while not self.stop.wait(ROUND_S):
            try:
                self._round()
            except Exception as e:  # a broker that misbehaves never ends the emulator
                print("kelmond_emulator: mqtt: %s" % e, flush=True)
                self._disconnect()
                time.sleep(1)

    def _round(self):
        with self.k.lock:
            config = dict(self.k.config)
            if not config.get("mqtt"):
                config = None
            else:
                if self.k.demo:
                    self.k._move_inputs()
                image = bytes(self.k.image)
                ios = [io for _, _, dev in self.k.devices for io in dev]
        if config is None:
            self._disconnect()
            return
        connection = tuple(config.get(key) for key in CONNECTION_KEYS)
        if connection != self.connection:
            self._disconnect()
            self._connect(config)
            self.connection = connection
        if not self.connected:
            return
        base = str(config.get("mqttbasetopic", "orvo01"))
        self._apply_sets(ios)
        now = time.monotonic()
        values = {io.name: io_value(image, io) for io in ios}
        if now >= self.next_periodic:
            interval = max(1, int(config.get("mqttsendinterval", 30)))
            self.next_periodic = now + interval
            for name, value in values.items():
                self._publish("%s/io/%s" % (base, name), value)
        if config.get("mqttsend_on_event"):
            for name, value in values.items():
                if name in self.last and self.last[name] != value:
                    self._publish("%s/event/%s" % (base, name), value)
        self.last = values
        want_set = bool(config.get("mqttwrite_outputs"))
        if want_set != self.subscribed_set or base != self.subscribed_base:
            if self.subscribed_set:
                self.client.unsubscribe("%s/set/#" % self.subscribed_base)
            self.set_mid = None
            if want_set:
                self.set_mid = self.client.subscribe("%s/set/#" % base)[1]
            self.subscribed_set, self.subscribed_base = want_set, base

    def _publish(self, topic, value):
        self.client.publish(topic, str(value))
        self.published += 1

    def _connect(self, config):
        client = paho.Client(client_id=str(config.get("mqttclient_id", "")), clean_session=True)
        if config.get("mqttusername"):
            client.username_pw_set(str(config["mqttusername"]), str(config.get("mqttpassword", "")))
        if config.get("mqtttls_set"):
            client.tls_set(ca_certs=self.cafile, cert_reqs=ssl.CERT_REQUIRED)
        client.on_connect = self._on_connect
        client.on_disconnect = self._on_disconnect
        client.on_message = self._on_message
        client.on_subscribe = self._on_subscribe
        client.reconnect_delay_set(1, 4)
        self.subscribed_set, self.subscribed_base = False, ""
        self.set_mid = None
        self.acknowledged = set()  # a new client numbers its messages afresh
        self.client = client
        client.connect_async(str(config.get("mqttbroker_address", "127.0.0.1")), int(config.get("mqttport", 1883)),
                             keepalive=10)
        client.loop_start()

    def _disconnect(self):
        if self.client is not None:
            self.client.disconnect()
            self.client.loop_stop()
        self.client = None
        self.connection = None
        self.connected = False
        self.last = {}
        self.next_periodic = 0.0

    def _on_connect(self, client, userdata, flags, rc):
        self.connected = rc == 0
        if rc == 0:
            self.next_periodic = 0.0  # everything at once after a (re)connect
            self.subscribed_set = False
            self.subscribed_base = ""

    def _on_disconnect(self, client, userdata, rc):
        self.connected = False

    def _on_subscribe(self, client, userdata, mid, granted_qos):
        self.acknowledged.add(mid)

    def _on_message(self, client, userdata, message):
        name = message.topic.rsplit("/set/", 1)[-1]
        with self.sets_lock:
            self.sets.append((name, message.payload.decode("utf-8", "replace")))

    def _apply_sets(self, ios):
        with self.sets_lock:
            sets, self.sets = self.sets, []
        by_name = {io.name: io for io in ios}
        for name, payload in sets:
            io = by_name.get(name)
            if io is None or io.kind != "out":
                print("kelmond_emulator: mqtt: refused to set %r" % name, flush=True)
                continue
            value = parse_payload(io, payload)
            if value is None:
                print("kelmond_emulator: mqtt: refused value %r for %s" % (payload, name), flush=True)
                continue
            with self.k.lock:
                if io.bit >= 0:
                    if value:
                        self.k.image[io.address] |= 1 << io.bit
                    else:
                        self.k.image[io.address] &= ~(1 << io.bit) & 0xff
                else:
                    self.k.image[io.address:io.address + io.length] = value.to_bytes(io.length, io.byteorder,
                                                                                     signed=io.signed)
            self.set_count += 1
