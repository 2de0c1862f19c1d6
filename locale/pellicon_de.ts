<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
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

Use 'Connect via SSH' to use encrypted connection or run 'sudo kelmond_secure_installation' on Orvo to set up direct remote access.</source>
        <translation>Keine Verbindung zum XML-RPC-Dienst von Kelmond möglich.

Mögliche Gründe:
- Der Orvo ist nicht erreichbar.
- Der Kelmond-Dienst läuft nicht. Aktivieren Sie den Dienst auf Ihrem Orvo.
- Der XML-RPC-Dienst von Kelmond ist nur an localhost gebunden.
- Für Ihre IP-Adresse ist keine ACL-Berechtigung gesetzt.

Verwenden Sie 'Über SSH verbinden' für eine verschlüsselte Verbindung oder führen Sie 'sudo kelmond_secure_installation' auf dem Orvo aus, um den direkten Fernzugriff einzurichten.</translation>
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
</context>
</TS>