<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MainWindow</name>
    <message>
        <source>tr_allfiles</source>
        <translation>すべてのファイル(*)</translation>
    </message>
    <message>
        <source>tr_selectfile</source>
        <translation>ファイル選択</translation>
    </message>
    <message>
        <source>tr_err_sendfailed</source>
        <translation>送信失敗。</translation>
    </message>
</context>
</TS>
