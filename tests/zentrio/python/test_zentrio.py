"""The zentrio Python module against the example Lumexa files, image files and the process-image server."""
import threading
import time
import warnings

import pytest
import zentrio

from conftest import peek, poke


def test_values_are_pythons_own_types(image, modules):
    poke(image, 11, b"\x01")          # dio_I_1
    poke(image, 165, b"\xff\xff")     # AnalogInput_1 of the analog module (signed)
    with zentrio.Zentrio(procimg=image, configrsc=modules) as mod:
        assert mod.readprocimg() is True
        assert mod.io.dio_I_1.value is True
        assert mod.io["AnalogInput_1"].value == -1
        assert isinstance(mod.io.AnalogInput_1, zentrio.IntIO)
        assert isinstance(mod.device.dio, zentrio.Device) and mod.device[32].name == "dio"
        assert mod.io.dio_I_1.type == zentrio.INP and zentrio.consttostr(zentrio.RISING) == "RISING"
        mod.io.dio_O_1.value = True
        mod.io.AnalogOutput_1.value = 0x1234
        assert mod.writeprocimg() is True
        assert peek(image, 11 + 70, 1) == b"\x01"
        assert peek(image, 165 + 10, 2) == b"\x34\x12"
        assert [io.name for io in mod.device.dio.get_outputs()][:2] == ["dio_O_1", "dio_O_2"]
        assert "dio_I_1" in mod.io and "nothing" not in mod.io and len(mod.io) > 100
    assert mod.closed


def test_io_groups_read_and_write_many_ios_in_one_call(image, modules):
    poke(image, 11, b"\x03")
    with zentrio.Zentrio(procimg=image, configrsc=modules) as mod:
        mod.readprocimg()
        inputs = zentrio.IOGroup([mod.io.dio_I_1, mod.io.dio_I_2, mod.io.AnalogInput_1])
        assert inputs.values == (True, True, 0)
        outputs = zentrio.IOGroup([mod.io.dio_O_1, mod.io.AnalogOutput_1])
        outputs.values = [True, 0x0102]
        assert (mod.io.dio_O_1.value, mod.io.AnalogOutput_1.value) == (True, 0x0102)
        with pytest.raises(TypeError, match="argument value of io 'AnalogOutput_1' must be an integer, not str"):
            outputs.values = [False, "x"]
        with pytest.raises(ValueError, match="the group has 2 ios, but 1 values were given"):
            outputs.values = [True]
        assert [io.name for io in outputs] == ["dio_O_1", "AnalogOutput_1"]


@pytest.mark.parametrize("io, value, error, text", [
    ("AnalogOutput_1", "12", TypeError, "argument value of io 'AnalogOutput_1' must be an integer, not str"),
    ("AnalogOutput_1", [1], TypeError, "argument value of io 'AnalogOutput_1' must be bool, int, float, bytes or str, not list"),
    ("AnalogOutput_1", 70000, ValueError, "io 'AnalogOutput_1'"),
    ("AnalogOutput_1", 1 << 80, ValueError, "of io 'AnalogOutput_1' does not fit into 64 bits"),
    ("dio_I_1", True, RuntimeError, "can not write to input 'dio_I_1'"),
])
def test_wrong_values_name_the_io(image, modules, io, value, error, text):
    with zentrio.Zentrio(procimg=image, configrsc=modules) as mod:
        with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)")):
            mod.io[io].value = value


def test_errors_are_builtin_kinds_and_the_librarys_own(image, modules, tmp_path):
    with pytest.raises(TypeError, match="parameter 'autorefresh' must be <class 'bool'>, not int"):
        zentrio.Zentrio(procimg=image, configrsc=modules, autorefresh=1)
    with pytest.raises(RuntimeError, match="can not access lumexa configuration at"):
        zentrio.Zentrio(procimg=image, configrsc=str(tmp_path / "missing.rsc"))
    with pytest.raises(zentrio.DeviceNotFoundError, match="could not find ANY given devices in config"):
        zentrio.ZentrioSelected(99, procimg=image, configrsc=modules)
    assert issubclass(zentrio.DeviceNotFoundError, zentrio.ZentrioError)
    with zentrio.ZentrioSelected(["dio", 35], procimg=image, configrsc=modules) as mod:
        assert sorted(d.name for d in mod.device) == ["aio", "dio"]
        with pytest.raises(LookupError, match="can not find io 'core_LED'"):
            mod.io["core_LED"]
        with pytest.raises(AttributeError):
            mod.io.nothing
        with pytest.raises(IndexError):
            mod.device[7]
        with pytest.raises(AttributeError, match="direct assignment is not supported"):
            mod.io.dio_O_1 = True
        with pytest.raises(ValueError, match="refresh time must be 5 to 2000 milliseconds"):
            mod.cycletime = 1


def test_used_after_close(image, modules):
    mod = zentrio.Zentrio(procimg=image, configrsc=modules)
    out = mod.io.dio_O_1
    mod.cleanup()
    assert mod.closed
    with pytest.raises(RuntimeError, match="the module object is closed"):
        mod.readprocimg()
    with pytest.raises(RuntimeError, match="the module object is closed"):
        mod.cycleloop(lambda ct: True)
    with pytest.raises(LookupError):
        mod.io["dio_O_1"]
    assert out.value is False  # IOs held before stay readable


def test_cycleloop_returns_what_the_function_returns(image, modules):
    poke(image, 11, b"\x01")
    with zentrio.Zentrio(procimg=image, configrsc=modules, autorefresh=True) as mod:
        seen = []

        def cycle(ct):
            if ct.first:
                ct.var.count = 0
            ct.var.count += 1
            mod.io.dio_O_1.value = mod.io.dio_I_1.value
            seen.append((ct.first, ct.flank5c))
            if ct.var.count == 3:
                return {"cycles": ct.var.count}
            return None

        assert mod.cycleloop(cycle, cycletime=10) == {"cycles": 3}
        assert seen == [(True, True), (False, False), (False, False)]
        assert mod.cycle_statistics.cycles == 3 and mod.cycle_statistics.cycletime_ms == 10
        mod.exitsignal.clear()
    assert peek(image, 81, 1) == b"\x01"


def test_exception_in_the_cycle_function_reaches_the_caller_with_its_traceback(image, modules):
    with zentrio.Zentrio(procimg=image, configrsc=modules, autorefresh=True) as mod:
        def failing_cycle(ct):
            if not ct.first:
                raise KeyError("broken sensor")

        with pytest.raises(KeyError, match="broken sensor") as info:
            mod.cycleloop(failing_cycle, cycletime=10)
        assert info.traceback[-1].name == "failing_cycle"
        # The loop ended as in C++: another one can run.
        mod.autorefresh_all()
        assert mod.cycleloop(lambda ct: 7, cycletime=10) == 7


def test_blocking_cycle_function_is_an_overrun_not_a_hang(image, modules):
    reports = []
    with zentrio.Zentrio(procimg=image, configrsc=modules, autorefresh=True,
                         warning_sink=lambda category, text: reports.append(text)) as mod:
        def slow(ct):
            time.sleep(0.08)
            return True if not ct.first else None

        assert mod.cycleloop(slow, cycletime=20) is True
        assert mod.cycle_statistics.overruns == 2
        assert any("exceeded in your cycle function" in r for r in reports)


def test_events_and_exit_from_another_thread(image, modules):
    with zentrio.Zentrio(procimg=image, configrsc=modules, autorefresh=True) as mod:
        mod.cycletime = 10
        calls = []

        def changed(name, value):
            calls.append((name, value))
            mod.exit(full=False)

        mod.io.dio_I_1.reg_event(changed, edge=zentrio.RISING)
        with pytest.raises(ValueError, match="already in list"):
            mod.io.dio_I_1.reg_event(changed, edge=zentrio.RISING)
        timer = threading.Timer(0.2, lambda: poke(image, 11, b"\x01"))
        timer.start()
        mod.mainloop()
        timer.join()
        assert calls == [("dio_I_1", True)]
        assert mod.io.dio_I_1.wait(okvalue=True) == -1
        assert mod.io.dio_I_1.wait(timeout=30) == 2


def test_replace_io_on_a_gateway(image, modules):
    with zentrio.Zentrio(procimg=image, configrsc=modules) as mod:
        f = mod.io.gw_Out_1.replace_io("gw_float", "e", defaultvalue=None)
        assert isinstance(f, zentrio.StructIO) and f.frm == "e"
        f.value = 1.5
        assert mod.io.gw_float.value == 1.5
        bit = mod.io.gw_Out_2.replace_io("gw_bit", "?", bit=3)
        bit.value = True
        assert mod.writeprocimg()
        assert peek(image, 209 + 10, 1) == b"\x08"
        with pytest.raises(ValueError, match="parameter frm has to be a single sign"):
            mod.io.gw_In_1.replace_io("x", "zz")


def test_threads_share_one_module_object(image, modules):
    with zentrio.Zentrio(procimg=image, configrsc=modules, autorefresh=True) as mod:
        errors = []

        def worker(n):
            try:
                for i in range(300):
                    mod.io.AnalogOutput_1.value = (n * 1000 + i) & 0xFFFF
                    _ = mod.io.AnalogInput_1.value
                    mod.io.dio_O_1.value = bool(i & 1)
            except Exception as e:  # noqa: BLE001 - any error fails the test below
                errors.append(e)

        mod.cycleloop(lambda ct: None, cycletime=10, blocking=False)
        threads = [threading.Thread(target=worker, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        mod.exit()
        assert errors == []


def test_warnings_go_to_python(image, tmp_path):
    config = tmp_path / "bad.rsc"
    config.write_text('{"App": {}, "Summary": {}, "Devices": [{"name": "x", "type": "FUTURE", "productType": 1,'
                      ' "position": 3, "offset": 0, "inp": {}, "out": {}, "mem": {}}]}')
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        zentrio.Zentrio(procimg=image, configrsc=str(config)).cleanup()
    assert [(w.category, str(w.message)) for w in caught] == [
        (zentrio.ConfigurationWarning, "device type 'FUTURE' on position 3 unknown")]


def test_realtime_settings_are_checked(image, modules):
    with pytest.raises(ValueError, match="priority must be 1 to 99 for SCHED_FIFO"):
        zentrio.Zentrio(procimg=image, configrsc=modules,
                        realtime=zentrio.Realtime(scheduling=zentrio.Scheduling.FIFO, priority=0))


def test_network_module_object(procimg_server):
    address, served = procimg_server
    poke(served, 11, b"\x01")
    with zentrio.OrvoNetIO(address, autorefresh=True) as mod:
        assert mod.procimg == "%s:%d" % address
        assert mod.cycleloop(lambda ct: mod.io.dio_I_1.value or None, cycletime=20) is True
        mod.io.dio_O_1.value = True
    assert peek(served, 81, 1) == b"\x01"
    with pytest.raises(TypeError, match="address must be a host text or a tuple"):
        zentrio.OrvoNetIO(["127.0.0.1", 1])
