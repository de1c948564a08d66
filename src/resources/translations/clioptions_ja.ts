<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>CliOptions</name>
    <message>
        <source>
Commands:
  info                     bridge version, signature and device geometry
  write FLASH [--eeprom FILE] [--verify]
                           erase, write and optionally verify
  verify FLASH [--eeprom FILE]
                           read back and compare only
  read flash|eeprom OUT [--format hex|bin|srec]
                           read a memory and save it as Intel HEX (hex,
                           the default), raw bytes (bin) or S-records (srec)
  fuses read               show the chip's fuse bytes bit by bit
  fuses write LOW [HIGH [EXT]]
                           write the chip's fuse bytes (hex, 0x62 or 62)
  lock read | lock write BYTE
                           read or write the lock byte (hex)
  erase                    Chip Erase on its own
  reset                    reset the target into programming mode
  run                      run the target; standard input and output are
                           joined to its serial line until end of input
  ports [--sim]            list the ports to choose from (--sim: the simulated ones)
  devices                  list the chips of the catalogue

Exit status: 0 success, 1 failed operation, 2 bad usage.
</source>
        <translation>
コマンド:
  info                     ブリッジのバージョン、識標、デバイスの構成を表示
  write FLASH [--eeprom FILE] [--verify]
                           消去して書き込み、--verifyで照合も
  verify FLASH [--eeprom FILE]
                           読み返して照合のみ
  read flash|eeprom OUT [--format hex|bin|srec]
                           メモリを読み出してIntel HEX(hex、既定)、生のバイト
                           (bin)またはSレコード(srec)で保存
  fuses read               チップのヒューズバイトをビットごとに表示
  fuses write LOW [HIGH [EXT]]
                           チップのヒューズバイトを書き込み(16進数、0x62または62)
  lock read | lock write BYTE
                           ロックバイトを読み出し、または書き込み(16進数)
  erase                    チップ消去だけを行う
  reset                    ターゲットをリセットしてプログラミングモードに
  run                      ターゲットを起動し、入力の終わりまで標準入出力を
                           そのシリアル回線につなぐ
  ports [--sim]            選べるポートを一覧表示(--sim: シミュレータのポート)
  devices                  カタログのチップを一覧表示

終了ステータス: 0 成功、1 操作の失敗、2 使い方の誤り。
</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>コマンドが指定されていません</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>不明なコマンドです: %1</translation>
    </message>
    <message>
        <source>wrong number of arguments for %1</source>
        <translation>%1の引数の数が違います</translation>
    </message>
    <message>
        <source>read takes flash or eeprom, not %1</source>
        <translation>readにはflashかeepromを指定してください(%1は使えません)</translation>
    </message>
    <message>
        <source>use: fuses read | fuses write LOW [HIGH [EXT]]</source>
        <translation>使い方: fuses read | fuses write LOW [HIGH [EXT]]</translation>
    </message>
    <message>
        <source>use: lock read | lock write BYTE</source>
        <translation>使い方: lock read | lock write BYTE</translation>
    </message>
    <message>
        <source>not a hex byte: %1</source>
        <translation>16進数の1バイトではありません: %1</translation>
    </message>
    <message>
        <source>KIPLO command-line programmer for AVR microcontrollers</source>
        <translation>KIPLO: AVRマイコン用コマンドラインプログラマ</translation>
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
        <source>Serial port (SIM, SIM:&lt;chip&gt;, COM3, /dev/ttyUSB0).</source>
        <translation>シリアルポート(SIM、SIM:&lt;chip&gt;、COM3、/dev/ttyUSB0)。</translation>
    </message>
    <message>
        <source>Baud rate.</source>
        <translation>通信速度。</translation>
    </message>
    <message>
        <source>Microseconds after each SPI clock edge, %1 to %2.</source>
        <translation>SPIクロックの各エッジの後に待つマイクロ秒(%1〜%2)。</translation>
    </message>
    <message>
        <source>Device name; otherwise identified by its signature.</source>
        <translation>デバイス名。省略時は識標で判別します。</translation>
    </message>
    <message>
        <source>Settings file for the defaults.</source>
        <translation>既定値を読む設定ファイル。</translation>
    </message>
    <message>
        <source>No progress and no messages but errors.</source>
        <translation>進捗もメッセージも出さず、エラーだけを表示します。</translation>
    </message>
    <message>
        <source>One JSON object describing the result.</source>
        <translation>結果を1つのJSONオブジェクトで出力します。</translation>
    </message>
    <message>
        <source>EEPROM image (write, verify).</source>
        <translation>EEPROMイメージ(write、verify)。</translation>
    </message>
    <message>
        <source>Read back and compare (write).</source>
        <translation>読み返して照合します(write)。</translation>
    </message>
    <message>
        <source>Write fuses despite a warning rule, or lock bits that restrict.</source>
        <translation>警告の規則に当たるヒューズや、制限をかけるロックビットも書き込みます。</translation>
    </message>
    <message>
        <source>Language of the messages, ja or en; otherwise the setting, else the system's.</source>
        <translation>メッセージの言語(jaまたはen)。省略時は設定、設定がautoならシステムの言語。</translation>
    </message>
    <message>
        <source>See the commands below.</source>
        <translation>下のコマンドを参照。</translation>
    </message>
    <message>
        <source>--lang takes ja or en, not %1</source>
        <translation>--langにはjaかenを指定してください(%1は使えません)</translation>
    </message>
    <message>
        <source>settings file not found: %1</source>
        <translation>設定ファイルが見つかりません: %1</translation>
    </message>
    <message>
        <source>--method takes %1 or %2, not %3</source>
        <translation>--methodには%1または%2を指定してください(%3は使えません)</translation>
    </message>
    <message>
        <source>--baud takes a positive number</source>
        <translation>--baudには正の数を指定してください</translation>
    </message>
    <message>
        <source>--spi-delay takes %1 to %2 microseconds</source>
        <translation>--spi-delayには%1〜%2マイクロ秒を指定してください</translation>
    </message>
    <message>
        <source>--eeprom belongs to write and verify</source>
        <translation>--eepromはwriteとverifyで使います</translation>
    </message>
    <message>
        <source>--verify belongs to write</source>
        <translation>--verifyはwriteで使います</translation>
    </message>
    <message>
        <source>--json cannot be used with run: standard output carries the target's text</source>
        <translation>--jsonはrunと一緒に使えません: 標準出力はターゲットのテキストを運びます</translation>
    </message>
    <message>
        <source>%1
Try --help.
</source>
        <translation>%1
--helpで使い方を表示します。
</translation>
    </message>
    <message>
        <source>Several serial ports, separated by commas: every port is programmed at the same time (also --port given more than once).</source>
        <translation>カンマ区切りの複数ポートで同時に実行します(--portの繰り返しと同じ)。</translation>
    </message>
    <message>
        <source>%1 takes one port</source>
        <translation>%1にはポートを一つだけ指定してください</translation>
    </message>
    <message>
        <source>What speaks STK500: the board's boot loader (default) or the ISP sketch.</source>
        <translation>STK500で応答するもの：ボードのブートローダー(既定)またはISPスケッチ。</translation>
    </message>
    <message>
        <source>--stk500 takes %1, not %2</source>
        <translation>--stk500には%1を指定してください(%2は使えません)</translation>
    </message>
    <message>
        <source> or </source>
        <translation>または</translation>
    </message>
    <message>
        <source>--stk500 belongs to --method stk500</source>
        <translation>--stk500は--method stk500と一緒に使います</translation>
    </message>
    <message>
        <source>The programming method: %1.</source>
        <translation>接続方法: %1。</translation>
    </message>
    <message>
        <source>The method's variant, its first when not given (%1).</source>
        <translation>接続方法の種類。指定しなければ最初のもの(%1)。</translation>
    </message>
    <message>
        <source>--method %1 has no variants</source>
        <translation>--method %1には種類がありません</translation>
    </message>
    <message>
        <source>--variant takes %1 with --method %2, not %3</source>
        <translation>--method %2の--variantは%1です(%3ではありません)</translation>
    </message>
    <message>
        <source>File format of read: hex (default), bin or srec.</source>
        <translation>readのファイル形式: hex(既定)、binまたはsrec。</translation>
    </message>
    <message>
        <source>--format belongs to read</source>
        <translation>--formatはreadで使います</translation>
    </message>
    <message>
        <source>--format takes hex, bin or srec, not %1</source>
        <translation>--formatにはhex、binまたはsrecを指定してください(%1は使えません)</translation>
    </message>
    <message>
        <source>Every exchange on the line in hex on standard error.</source>
        <translation>回線上のすべてのやり取りを16進で標準エラーに出力します。</translation>
    </message>
    <message>
        <source>ports: the simulated ports, SIM:&lt;chip&gt;.</source>
        <translation>ports: シミュレータのポート SIM:&lt;chip&gt; を表示します。</translation>
    </message>
</context>
</TS>
