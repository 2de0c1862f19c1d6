<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BackgroundWorker</name>
    <message>
        <source>Cancellation requested</source>
        <translation>Abbruch angefordert</translation>
    </message>
</context>
<context>
    <name>ConnectionManager</name>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>PLC file not found</source>
        <translation>SPS-Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Not running (no status)</source>
        <translation>Läuft nicht (kein Status)</translation>
    </message>
    <message>
        <source>Program killed</source>
        <translation>Programm abgebrochen (kill)</translation>
    </message>
    <message>
        <source>Program terminated</source>
        <translation>Programm beendet</translation>
    </message>
    <message>
        <source>Not running</source>
        <translation>Läuft nicht</translation>
    </message>
    <message>
        <source>Finished with exit code %1</source>
        <translation>Beendet mit Exit-Code %1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The combination of username and password was rejected from the SSH server.

Try again.</source>
        <translation>Der SSH-Server hat die Kombination aus Benutzername und Passwort abgelehnt.

Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Cannot connect to SSH server:

%1</source>
        <translation>Keine Verbindung zum SSH-Server möglich:

%1</translation>
    </message>
    <message>
        <source>Cannot connect to Kelmond service through SSH tunnel.

Possible reasons:
- Kelmond service is not running. Activate service on your Orvo.
- Kelmond XML-RPC service is not bound to localhost.
- ACL permission is not set for 127.0.0.1.</source>
        <translation>Keine Verbindung zum Kelmond-Dienst durch den SSH-Tunnel möglich.

Mögliche Gründe:
- Der Kelmond-Dienst läuft nicht. Aktivieren Sie den Dienst auf Ihrem Orvo.
- Der XML-RPC-Dienst von Kelmond ist nicht an localhost gebunden.
- Für 127.0.0.1 ist keine ACL-Berechtigung gesetzt.</translation>
    </message>
    <message>
        <source>Cannot connect to Kelmond XML-RPC service.

Possible reasons:
- Orvo is offline.
- Kelmond service is not running. Activate service on your Orvo.
- Kelmond XML-RPC service is bound to localhost only.
- The ACL permission is not set for your IP.

Use &apos;Connect via SSH&apos; to use encrypted connection or run &apos;sudo kelmond_secure_installation&apos; on Orvo to set up direct remote access.</source>
        <translation>Keine Verbindung zum XML-RPC-Dienst von Kelmond möglich.

Mögliche Gründe:
- Der Orvo ist nicht erreichbar.
- Der Kelmond-Dienst läuft nicht. Aktivieren Sie den Dienst auf Ihrem Orvo.
- Der XML-RPC-Dienst von Kelmond ist nur an localhost gebunden.
- Für Ihre IP-Adresse ist keine ACL-Berechtigung gesetzt.

Verwenden Sie &apos;Über SSH verbinden&apos; für eine verschlüsselte Verbindung oder führen Sie &apos;sudo kelmond_secure_installation&apos; auf dem Orvo aus, um den direkten Fernzugriff einzurichten.</translation>
    </message>
    <message>
        <source>Simulating</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Server error</source>
        <translation>Serverfehler</translation>
    </message>
    <message>
        <source>Can not activate Kelmond on remote Orvo.
Sudo authentification failed for user %1. Please activate Kelmond manually via Cockpit or CLI.</source>
        <translation>Kelmond kann auf dem entfernten Orvo nicht aktiviert werden.
Die sudo-Anmeldung für den Benutzer %1 ist fehlgeschlagen. Bitte aktivieren Sie Kelmond von Hand über Cockpit oder die Kommandozeile.</translation>
    </message>
    <message>
        <source>The SSH host key of %1 has changed; its new fingerprint is %2. The connection was refused and is not retried: check the key, then connect again.</source>
        <translation>Der SSH-Hostschlüssel von %1 hat sich geändert; sein neuer Fingerabdruck ist %2. Die Verbindung wurde abgelehnt und wird nicht erneut versucht: Prüfen Sie den Schlüssel und verbinden Sie sich dann erneut.</translation>
    </message>
</context>
<context>
    <name>DebugControl</name>
    <message>
        <source>Error while getting values from Orvo</source>
        <translation>Fehler beim Lesen der Werte vom Orvo</translation>
    </message>
    <message>
        <source>Updating values</source>
        <translation>Werte werden aktualisiert</translation>
    </message>
    <message>
        <source>Values updated</source>
        <translation>Werte aktualisiert</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Kavrin driver reset detected</source>
        <translation>Zurücksetzen des Kavrin-Treibers erkannt</translation>
    </message>
    <message>
        <source>Error setting value for device &apos;%1&apos;, output &apos;%2&apos;: %3
</source>
        <translation>Fehler beim Setzen des Werts für Gerät &apos;%1&apos;, Ausgang &apos;%2&apos;: %3
</translation>
    </message>
    <message>
        <source>The Kavrin driver still reports a reset after the devices were reloaded.</source>
        <translation>Der Kavrin-Treiber meldet nach dem Neuladen der Geräte weiterhin ein Zurücksetzen.</translation>
    </message>
    <message>
        <source>Automatic refresh is switched off. Read the values again once the driver works.</source>
        <translation>Die automatische Aktualisierung ist ausgeschaltet. Lesen Sie die Werte erneut, sobald der Treiber arbeitet.</translation>
    </message>
</context>
<context>
    <name>DebugIos</name>
    <message>
        <source>Cannot use text format.</source>
        <translation>Textformat nicht verwendbar.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot reset counter value.</source>
        <translation>Der Zählerstand kann nicht zurückgesetzt werden.</translation>
    </message>
    <message>
        <source>Reset counter</source>
        <translation>Zähler zurücksetzen</translation>
    </message>
    <message>
        <source>As text</source>
        <translation>Als Text</translation>
    </message>
    <message>
        <source>As number</source>
        <translation>Als Zahl</translation>
    </message>
    <message>
        <source>Signed</source>
        <translation>Vorzeichenbehaftet</translation>
    </message>
    <message>
        <source>Big-endian</source>
        <translation>Big-Endian</translation>
    </message>
    <message>
        <source>Swap word order</source>
        <translation>Wortreihenfolge tauschen</translation>
    </message>
</context>
<context>
    <name>HostKeyQuestion</name>
    <message>
        <source>The SSH host %1 (port %2) is not known yet.

Key type: %3
Fingerprint: %4

Compare the fingerprint with the one of your Orvo. Do you trust this host? Its key will be added to your known hosts.</source>
        <translation>Der SSH-Host %1 (Port %2) ist noch nicht bekannt.

Schlüsseltyp: %3
Fingerabdruck: %4

Vergleichen Sie den Fingerabdruck mit dem Ihres Orvo. Vertrauen Sie diesem Host? Sein Schlüssel wird zu Ihren bekannten Hosts hinzugefügt.</translation>
    </message>
    <message>
        <source>Unknown SSH host</source>
        <translation>Unbekannter SSH-Host</translation>
    </message>
</context>
<context>
    <name>OrvoInfo</name>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Cannot load file list.</source>
        <translation>Die Dateiliste kann nicht geladen werden.</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
</context>
<context>
    <name>OssLicenses</name>
    <message>
        <source>Version: </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Author: </source>
        <translation>Autor: </translation>
    </message>
    <message>
        <source>URL: </source>
        <translation>URL: </translation>
    </message>
    <message>
        <source>License: </source>
        <translation>Lizenz: </translation>
    </message>
</context>
<context>
    <name>Pellicon</name>
    <message>
        <source>Connecting to Orvo</source>
        <translation>Verbinde mit Orvo</translation>
    </message>
    <message>
        <source>Connected to Orvo</source>
        <translation>Mit Orvo verbunden</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Cannot connect to the Kelmond service through the SSH tunnel.

Service activation and reconnection in progress. The settings can be changed at any time via Cockpit.</source>
        <translation>Keine Verbindung zum Kelmond-Dienst durch den SSH-Tunnel möglich.

Der Dienst wird aktiviert und die Verbindung neu aufgebaut. Die Einstellungen können jederzeit über Cockpit geändert werden.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Are you sure you want to reset Kavrin?
The Lumexa configuration will be reloaded. During that time, the process image will be interrupted and could cause errors on running control programs.</source>
        <translation>Wollen Sie Kavrin wirklich zurücksetzen?
Die Lumexa-Konfiguration wird neu geladen. Währenddessen ist das Prozessabbild unterbrochen, was in laufenden Steuerprogrammen Fehler verursachen kann.</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Kavrin reset completed successfully.</source>
        <translation>Kavrin wurde erfolgreich zurückgesetzt.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Kavrin reset could not be completed.</source>
        <translation>Kavrin konnte nicht zurückgesetzt werden.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The watch mode is not supported in version %1 of Kelmond on your Orvo. At least version 0.5.3 is required. The python3-zentrio module may be missing or older than version 2.0.0.</source>
        <translation>Der Beobachtungsmodus wird von Kelmond in Version %1 auf Ihrem Orvo nicht unterstützt. Mindestens Version 0.5.3 ist nötig. Das Modul python3-zentrio fehlt möglicherweise oder ist älter als Version 2.0.0.</translation>
    </message>
    <message>
        <source>Cannot load this function, because your ACL level is too low.
At least level 1 to read or level 3 to write is required.</source>
        <translation>Diese Funktion kann nicht geladen werden, weil Ihre ACL-Stufe zu niedrig ist.
Zum Lesen ist mindestens Stufe 1, zum Schreiben Stufe 3 nötig.</translation>
    </message>
    <message>
        <source>Cannot load Lumexa configuration.
Check hardware configuration in Lumexa.</source>
        <translation>Die Lumexa-Konfiguration kann nicht geladen werden.
Prüfen Sie die Hardwarekonfiguration in Lumexa.</translation>
    </message>
    <message>
        <source>This connection is no longer saved.</source>
        <translation>Diese Verbindung ist nicht mehr gespeichert.</translation>
    </message>
    <message>
        <source>The Kelmond service on your Orvo did not answer.
Check the connection and try again.</source>
        <translation>Der Kelmond-Dienst auf Ihrem Orvo hat nicht geantwortet.
Prüfen Sie die Verbindung und versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>SSHAuth</name>
    <message>
        <source>Cannot save password</source>
        <translation>Passwort kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Cannot save password to operating system&apos;s password store.

The operating system may not support saving passwords. This could be due to missing libraries or programs.

This is not a Pellicon error.</source>
        <translation>Das Passwort kann nicht im Passwortspeicher des Betriebssystems gespeichert werden.

Das Betriebssystem unterstützt das Speichern von Passwörtern möglicherweise nicht. Das kann an fehlenden Bibliotheken oder Programmen liegen.

Dies ist kein Fehler von Pellicon.</translation>
    </message>
</context>
<context>
    <name>ValueCodec</name>
    <message>
        <source>Cannot convert bytes %1 to text for I/O &apos;%2&apos;. Switch to number format instead.</source>
        <translation>Die Bytes %1 von I/O &apos;%2&apos; lassen sich nicht in Text umwandeln. Es wird stattdessen das Zahlenformat verwendet.</translation>
    </message>
    <message>
        <source>Cannot display</source>
        <translation>Anzeige nicht möglich</translation>
    </message>
    <message>
        <source> Relay %1</source>
        <translation> Relais %1</translation>
    </message>
    <message>
        <source>Switching cycles%1: %2</source>
        <translation>Schaltspiele%1: %2</translation>
    </message>
</context>
<context>
    <name>diag_backgroundworker</name>
    <message>
        <source>Status message</source>
        <translation>Statusmeldung</translation>
    </message>
</context>
<context>
    <name>diag_orvoinfo</name>
    <message>
        <source>Program Information</source>
        <translation>Programminformation</translation>
    </message>
    <message>
        <source>Pellicon (Python/PLC)</source>
        <translation>Pellicon (Python/SPS)</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Kelmond version on Orvo:</source>
        <translation>Kelmond-Version auf dem Orvo:</translation>
    </message>
</context>
<context>
    <name>diag_oss_licenses</name>
    <message>
        <source>Open source licenses</source>
        <translation>Open-Source-Lizenzen</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>License</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>More licenses</source>
        <translation>Weitere Lizenzen</translation>
    </message>
    <message>
        <source>Show more open source software licenses</source>
        <translation>Weitere Open-Source-Lizenzen anzeigen</translation>
    </message>
</context>
<context>
    <name>diag_sshauth</name>
    <message>
        <source>SSH authentication</source>
        <translation>SSH-Anmeldung</translation>
    </message>
    <message>
        <source>SSH user name:</source>
        <translation>SSH-Benutzername:</translation>
    </message>
    <message>
        <source>SSH password:</source>
        <translation>SSH-Passwort:</translation>
    </message>
    <message>
        <source>Save user name and password in secure password storage.</source>
        <translation>Benutzername und Passwort im sicheren Passwortspeicher ablegen.</translation>
    </message>
    <message>
        <source>Save user name and password</source>
        <translation>Benutzername und Passwort speichern</translation>
    </message>
    <message>
        <source>Default SSH user is &quot;pi&quot;. The device password is on the Orvo housing sticker.</source>
        <translation>Der Standard-SSH-Benutzer ist &quot;pi&quot;. Das Gerätepasswort steht auf dem Aufkleber am Gehäuse des Orvo.</translation>
    </message>
</context>
<context>
    <name>wid_debugcontrol</name>
    <message>
        <source>Orvo Devices</source>
        <translation>Orvo-Geräte</translation>
    </message>
    <message>
        <source>Keep window on top</source>
        <translation>Fenster im Vordergrund halten</translation>
    </message>
    <message>
        <source>I/O Control</source>
        <translation>E/A-Steuerung</translation>
    </message>
    <message>
        <source>Read &amp;all I/O values</source>
        <translation>&amp;Alle E/A-Werte lesen</translation>
    </message>
    <message>
        <source>Read all I/O values and discard local changes (F4).

Hold this button to refresh the I/Os every 200 ms.</source>
        <translation>Alle E/A-Werte lesen und lokale Änderungen verwerfen (F4).

Halten Sie die Taste gedrückt, um die E/As alle 200 ms zu aktualisieren.</translation>
    </message>
    <message>
        <source>&amp;Refresh unchanged I/Os</source>
        <translation>Unveränderte E/As a&amp;ktualisieren</translation>
    </message>
    <message>
        <source>Refresh all I/O values that have not been modified locally (F5).

Hold this button to refresh the I/Os every 200 ms.</source>
        <translation>Alle lokal nicht geänderten E/A-Werte aktualisieren (F5).

Halten Sie die Taste gedrückt, um die E/As alle 200 ms zu aktualisieren.</translation>
    </message>
    <message>
        <source>&amp;Write changed outputs</source>
        <translation>Geänderte Ausgänge schr&amp;eiben</translation>
    </message>
    <message>
        <source>Write locally modified output values to process image (F6).</source>
        <translation>Lokal geänderte Ausgangswerte ins Prozessabbild schreiben (F6).</translation>
    </message>
    <message>
        <source>&amp;Auto refresh values</source>
        <translation>Werte a&amp;utomatisch aktualisieren</translation>
    </message>
    <message>
        <source>Write outputs</source>
        <translation>Ausgänge schreiben</translation>
    </message>
</context>
<context>
    <name>win_debugios</name>
    <message>
        <source>{0}: Inputs | Outputs</source>
        <translation>{0}: Eingänge | Ausgänge</translation>
    </message>
</context>
<context>
    <name>win_pellicon</name>
    <message>
        <source>Pellicon</source>
        <translation>Pellicon</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Connections</source>
        <translation>&amp;Verbindungen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>PLC &amp;start</source>
        <translation>SPS sta&amp;rten</translation>
    </message>
    <message>
        <source>PLC s&amp;top</source>
        <translation>SPS s&amp;toppen</translation>
    </message>
    <message>
        <source>PLC restart</source>
        <translation>SPS neu starten</translation>
    </message>
    <message>
        <source>PLC &amp;logs</source>
        <translation>SPS-&amp;Logs</translation>
    </message>
    <message>
        <source>PLC watch &amp;mode</source>
        <translation>SPS-Beobachtungs&amp;modus</translation>
    </message>
    <message>
        <source>&amp;PLC</source>
        <translation>&amp;SPS</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Connections...</source>
        <translation>&amp;Verbindungen...</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Search Orvo...</source>
        <translation>Orvo &amp;suchen...</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>Orvo si&amp;mulator...</source>
        <translation>Orvo-Si&amp;mulator...</translation>
    </message>
    <message>
        <source>PLC &amp;logs...</source>
        <translation>SPS-&amp;Logs...</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>PLC &amp;options...</source>
        <translation>SPS-&amp;Optionen...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>PLC progra&amp;m...</source>
        <translation>SPS-Progra&amp;mm...</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>PLC de&amp;veloper...</source>
        <translation>SPS-Ent&amp;wickler...</translation>
    </message>
    <message>
        <source>Ctrl+D</source>
        <translation>Ctrl+D</translation>
    </message>
    <message>
        <source>Lumexa configuration</source>
        <translation>Lumexa-Konfiguration</translation>
    </message>
    <message>
        <source>Reset driver</source>
        <translation>Treiber zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>Verbindung &amp;trennen</translation>
    </message>
    <message>
        <source>Ctrl+X</source>
        <translation>Ctrl+X</translation>
    </message>
    <message>
        <source>Visit &amp;website</source>
        <translation>&amp;Webseite besuchen</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
</context>
</TS>
