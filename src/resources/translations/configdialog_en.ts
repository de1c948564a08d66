<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>全般</source>
        <translation>General</translation>
    </message>
    <message>
        <source>起動と同時にブリッジに接続する</source>
        <translation>Connect to the bridge at start-up</translation>
    </message>
    <message>
        <source>書き込み完了後ターゲットを起動する</source>
        <translation>Run the target after a write</translation>
    </message>
    <message>
        <source>言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>次回の起動から有効になります。</source>
        <translation>Takes effect at the next start.</translation>
    </message>
    <message>
        <source>ブリッジ</source>
        <translation>Bridge</translation>
    </message>
    <message>
        <source>シリアルポート</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>COMポート　　　　　</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>通信方式</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>通信速度</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>SPIモードディレイ</source>
        <translation>SPI delay</translation>
    </message>
    <message>
        <source>マイクロ秒/bit</source>
        <translation>µs per bit</translation>
    </message>
    <message>
        <source>ターゲット</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>ブリッジ-ターゲット間通信</source>
        <translation>Bridge to target line</translation>
    </message>
    <message>
        <source>改行コード</source>
        <translation>Newline code</translation>
    </message>
    <message>
        <source>ピン</source>
        <translation>Pins</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>機能</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>初期値</source>
        <translation>Initial</translation>
    </message>
    <message>
        <source>押下時</source>
        <translation>Pressed</translation>
    </message>
    <message>
        <source>読み取りインターバル</source>
        <translation>Read interval</translation>
    </message>
    <message>
        <source>ミリ秒</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>tr_alternate</source>
        <translation>Toggle</translation>
    </message>
    <message>
        <source>tr_disabled</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>tr_hiz</source>
        <translation>High-Z</translation>
    </message>
    <message>
        <source>tr_input</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>tr_lang_auto</source>
        <translation>Automatic (system language)</translation>
    </message>
    <message>
        <source>tr_lang_en</source>
        <translation>English</translation>
    </message>
    <message>
        <source>tr_lang_ja</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>tr_momentary</source>
        <translation>Momentary</translation>
    </message>
    <message>
        <source>tr_none</source>
        <translation>None</translation>
    </message>
    <message>
        <source>tr_pullup</source>
        <translation>Pull-up</translation>
    </message>
    <message>
        <source>接続先の種類</source>
        <translation>Variant</translation>
    </message>
</context>
</TS>
