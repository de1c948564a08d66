<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>CliSession</name>
    <message>
        <source>tr_err_fusewarning_needyes</source>
        <translation>警告を承知で書き込むには--yesを指定してください。</translation>
    </message>
    <message>
        <source>unknown device: %1</source>
        <translation>不明なデバイスです: %1</translation>
    </message>
    <message>
        <source>%1 has %2 fuse bytes (%3): give %2</source>
        <translation>%1のヒューズバイトは%2個(%3)です。%2個指定してください</translation>
    </message>
    <message>
        <source>%1 has no fuse byte %2; its fuse bytes: %3</source>
        <translation>%1にはヒューズバイト%2がありません。ヒューズバイト: %3</translation>
    </message>
    <message>
        <source>%1 takes its fuse bytes by name (NAME=BYTE): %2</source>
        <translation>%1のヒューズバイトは名前で指定してください(NAME=BYTE): %2</translation>
    </message>
</context>
</TS>
