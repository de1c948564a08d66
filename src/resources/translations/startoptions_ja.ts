<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>StartOptions</name>
    <message>
        <source>KIPLO, a programming tool for AVR microcontrollers</source>
        <translation>KIPLO: AVRマイコン用プログラミングツール</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>このヘルプを表示します。</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>バージョンを表示します。</translation>
    </message>
    <message>
        <source>Serial port for this run (SIM, SIM:&lt;chip&gt;, COM3, /dev/ttyUSB0); the settings keep theirs.</source>
        <translation>今回使うシリアルポート(SIM、SIM:&lt;chip&gt;、COM3、/dev/ttyUSB0)。設定は変わりません。</translation>
    </message>
    <message>
        <source>Language for this run, ja or en; otherwise the setting, else the system's.</source>
        <translation>今回の言語(jaまたはen)。省略時は設定、設定がautoならシステムの言語。</translation>
    </message>
    <message>
        <source>Start the target once the window is open, as its button does.</source>
        <translation>ウィンドウを開いたらターゲットを起動します(ボタンと同じ)。</translation>
    </message>
    <message>
        <source>Unexpected argument: %1</source>
        <translation>余分な引数です: %1</translation>
    </message>
    <message>
        <source>--port takes a port name</source>
        <translation>--portにはポート名を指定してください</translation>
    </message>
    <message>
        <source>--lang takes ja or en, not %1</source>
        <translation>--langにはjaかenを指定してください(%1は使えません)</translation>
    </message>
    <message>
        <source>Every exchange on the line in hex on standard error.</source>
        <translation>回線上のすべてのやり取りを16進で標準エラーに出力します。</translation>
    </message>
    <message>
        <source>No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): the window needs one. Without a display, use kiplo-cli (kiplo-cli --help).</source>
        <translation>ディスプレイが見つかりません(DISPLAYもWAYLAND_DISPLAYも設定されていません)。ウィンドウにはディスプレイが必要です。ディスプレイなしではkiplo-cliを使ってください(kiplo-cli --help)。</translation>
    </message>
</context>
</TS>
