<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MainWindow</name>
    <message>
        <source>接続テスト</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>デバイス</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>書き込み</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>照合</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>読み出し</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>FLASH読み出し</source>
        <translation>Read FLASH</translation>
    </message>
    <message>
        <source>EEPROM読み出し</source>
        <translation>Read EEPROM</translation>
    </message>
    <message>
        <source>ターゲット通信</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>ターゲット起動</source>
        <translation>Run target</translation>
    </message>
    <message>
        <source>リセット</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>ヒューズ</source>
        <translation>Fuses</translation>
    </message>
    <message>
        <source>表示項目</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>受信メッセージ</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>送信エコー</source>
        <translation>Sent echo</translation>
    </message>
    <message>
        <source>アプリケーションメッセージ</source>
        <translation>Application messages</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>このソフトについて</source>
        <translation>About KIPLO</translation>
    </message>
    <message>
        <source>tr_allfiles</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>tr_err_sendfailed</source>
        <translation>Send failed.</translation>
    </message>
    <message>
        <source>tr_selectfile</source>
        <translation>Select a file</translation>
    </message>
    <message>
        <source>チップ消去</source>
        <translation>Chip erase</translation>
    </message>
    <message>
        <source>チップを消去します。フラッシュの内容は失われます(EEPROMもEESAVEで保持していなければ)。よろしいですか？</source>
        <translation>The chip will be erased: the flash is lost (and the EEPROM, unless EESAVE keeps it). Go ahead?</translation>
    </message>
</context>
</TS>
