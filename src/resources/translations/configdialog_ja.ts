<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>tr_alternate</source>
        <translation>オルタネート</translation>
    </message>
    <message>
        <source>tr_disabled</source>
        <translation>無効</translation>
    </message>
    <message>
        <source>tr_hiz</source>
        <translation>ハイインピーダンス</translation>
    </message>
    <message>
        <source>tr_input</source>
        <translation>入力</translation>
    </message>
    <message>
        <source>tr_momentary</source>
        <translation>モーメンタリ</translation>
    </message>
    <message>
        <source>tr_none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>tr_pullup</source>
        <translation>プルアップ</translation>
    </message>
</context>
</TS>
