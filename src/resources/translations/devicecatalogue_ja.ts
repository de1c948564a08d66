<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>DeviceCatalogue</name>
    <message>
        <source>tr_err_noavrdevices</source>
        <translation>avrdevices要素がありません。</translation>
    </message>
</context>
</TS>
