<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>DeviceCatalogue</name>
    <message>
        <source>クロック分周初期値 (1:1/1, 0:1/8)</source>
        <translation>Initial clock division (1: 1/1, 0: 1/8)</translation>
    </message>
    <message>
        <source>CKOUT (0:PB0にシステムクロックを出力)</source>
        <translation>CKOUT (0: system clock out on PB0)</translation>
    </message>
    <message>
        <source>SUT0 起動時間1</source>
        <translation>SUT0 start-up time 1</translation>
    </message>
    <message>
        <source>CKSEL3 システムクロック選択</source>
        <translation>CKSEL3 system clock select</translation>
    </message>
    <message>
        <source>CKSEL2 CKSEL3210=0110:内部128KHz</source>
        <translation>CKSEL2 CKSEL3210=0110: internal 128 kHz</translation>
    </message>
    <message>
        <source>CKSEL1 0100:内蔵8MHz 0010:内蔵4MHz</source>
        <translation>CKSEL1 0100: internal 8 MHz 0010: internal 4 MHz</translation>
    </message>
    <message>
        <source>CKSEL0 1111:外部クリスタル</source>
        <translation>CKSEL0 1111: external crystal</translation>
    </message>
    <message>
        <source>DWEN (On-Chipデバッグ 1:無効, 0:有効)</source>
        <translation>DWEN (on-chip debug 1: off, 0: on)</translation>
    </message>
    <message>
        <source>EESAVE (消去でEEPROMを 1:消去, 0:保持)</source>
        <translation>EESAVE (chip erase 1: erases EEPROM, 0: keeps it)</translation>
    </message>
    <message>
        <source>SPIEN (1:ISP禁止, 0:ISP許可) ※Parallel時のみ</source>
        <translation>SPIEN (1: ISP off, 0: ISP on) *parallel mode only</translation>
    </message>
    <message>
        <source>WDTON (1:WDT通常動作, 0:WDT常時ON)</source>
        <translation>WDTON (1: watchdog normal, 0: always on)</translation>
    </message>
    <message>
        <source>BODLEVEL0 ※データシート参照</source>
        <translation>BODLEVEL0 *see the data sheet</translation>
    </message>
    <message>
        <source>RSTDISBL (RESETピン 1:有効, 0:無効(PA2))</source>
        <translation>RSTDISBL (reset pin 1: on, 0: off (PA2))</translation>
    </message>
    <message>
        <source>SPMEN (SPM命令 1:無効, 0:有効)</source>
        <translation>SPMEN (SPM instruction 1: off, 0: on)</translation>
    </message>
    <message>
        <source>LB2 (0:読み出しも禁止 ※LB1と共に)</source>
        <translation>LB2 (0: no reads either, with LB1)</translation>
    </message>
    <message>
        <source>LB1 (0:フラッシュとEEPROMの書き込み禁止)</source>
        <translation>LB1 (0: no writes to flash and EEPROM)</translation>
    </message>
    <message>
        <source>クロックが外部設定です。書き込んでもよろしいですか？</source>
        <translation>The clock is set to external. Write anyway?</translation>
    </message>
    <message>
        <source>RESETが無効になっています。この設定では書き込めません。</source>
        <translation>This value disables the RESET pin, and ISP would stop working: not written.</translation>
    </message>
    <message>
        <source>DWENが有効です。debugWIREがRESETピンを使うため、デバッガで無効にするまでISPで書き込めなくなります。書き込んでもよろしいですか？</source>
        <translation>DWEN is programmed. debugWIRE takes the RESET pin, so ISP stops working until a debugger turns it off. Write anyway?</translation>
    </message>
    <message>
        <source>SPIENはISPでは変えられません(0のまま)。この値では書き込めません。</source>
        <translation>SPIEN cannot be changed over ISP (it stays 0): this value is not written.</translation>
    </message>
    <message>
        <source>SUT0 起動時間</source>
        <translation>SUT0 start-up time</translation>
    </message>
    <message>
        <source>CKSEL2 0000:外部</source>
        <translation>CKSEL2 0000: external</translation>
    </message>
    <message>
        <source>CKSEL1 0010:内部8MHz   0011:内部128KHz</source>
        <translation>CKSEL1 0010: internal 8 MHz   0011: internal 128 kHz</translation>
    </message>
    <message>
        <source>CKSEL0 010x:低速XTL 011x:高速XTL 1xxx:低電力XTL</source>
        <translation>CKSEL0 010x/011x/1xxx: 32kHz/full-swing/low-power XTL</translation>
    </message>
    <message>
        <source>RSTDISBL (RESETピン 1:有効, 0:無効(PC6))</source>
        <translation>RSTDISBL (reset pin 1: on, 0: off (PC6))</translation>
    </message>
    <message>
        <source>BODLEVEL0 (111:無, 110:1.8V, 101:2.7V, 100:4.3V)</source>
        <translation>BODLEVEL0 (111: off, 110: 1.8V, 101: 2.7V, 100: 4.3V)</translation>
    </message>
    <message>
        <source>BOOTSZ0 ※データシート参照</source>
        <translation>BOOTSZ0 *see the data sheet</translation>
    </message>
    <message>
        <source>BOOTRST ※データシート参照</source>
        <translation>BOOTRST *see the data sheet</translation>
    </message>
    <message>
        <source>BLB12 (ブート領域 0:アプリ領域からのLPM読み出し禁止)</source>
        <translation>BLB12 (boot section 0: no LPM reads from the application section)</translation>
    </message>
    <message>
        <source>BLB11 (ブート領域 0:SPM書き込み禁止)</source>
        <translation>BLB11 (boot section 0: no SPM writes)</translation>
    </message>
    <message>
        <source>BLB02 (アプリ領域 0:ブート領域からのLPM読み出し禁止)</source>
        <translation>BLB02 (application section 0: no LPM reads from the boot section)</translation>
    </message>
    <message>
        <source>BLB01 (アプリ領域 0:SPM書き込み禁止)</source>
        <translation>BLB01 (application section 0: no SPM writes)</translation>
    </message>
    <message>
        <source>BODLEVEL2 低電圧検出リセットの制御と電圧選択</source>
        <translation>BODLEVEL2 brown-out reset on/off and level</translation>
    </message>
    <message>
        <source>BODLEVEL1 (111:無, 110:1.8V, 101:2.7V, 100:4.3V)</source>
        <translation>BODLEVEL1 (111: off, 110: 1.8V, 101: 2.7V, 100: 4.3V)</translation>
    </message>
    <message>
        <source>CKDIV8 (クロック8分周 0:有効)</source>
        <translation>CKDIV8 (divide clock by 8; 0: on)</translation>
    </message>
    <message>
        <source>SUT1 (起動時間選択)</source>
        <translation>SUT1 (start-up time)</translation>
    </message>
    <message>
        <source>SUT0 (起動時間選択)</source>
        <translation>SUT0 (start-up time)</translation>
    </message>
    <message>
        <source>CKSEL1 (クロック源選択)</source>
        <translation>CKSEL1 (clock source)</translation>
    </message>
    <message>
        <source>CKSEL0 (クロック源選択)</source>
        <translation>CKSEL0 (clock source)</translation>
    </message>
    <message>
        <source>BODLEVEL1 (BOD検出電圧選択)</source>
        <translation>BODLEVEL1 (brown-out level)</translation>
    </message>
    <message>
        <source>BODLEVEL0 (BOD検出電圧選択)</source>
        <translation>BODLEVEL0 (brown-out level)</translation>
    </message>
    <message>
        <source>RSTDISBL (RESETピン 1:有効, 0:無効)</source>
        <translation>RSTDISBL (reset pin 1: on, 0: off)</translation>
    </message>
    <message>
        <source>CKOUT (0:CLKOピンにシステムクロックを出力)</source>
        <translation>CKOUT (0: system clock out on the CLKO pin)</translation>
    </message>
    <message>
        <source>CKSEL3 (クロック源選択)</source>
        <translation>CKSEL3 (clock source)</translation>
    </message>
    <message>
        <source>CKSEL2 (クロック源選択)</source>
        <translation>CKSEL2 (clock source)</translation>
    </message>
    <message>
        <source>BODLEVEL2 (BOD検出電圧選択)</source>
        <translation>BODLEVEL2 (brown-out level)</translation>
    </message>
    <message>
        <source>SELFPRGEN (SPM命令 1:無効, 0:有効)</source>
        <translation>SELFPRGEN (self-programming 1: off, 0: on)</translation>
    </message>
    <message>
        <source>CKOPT (発振器 0:フルスイング)</source>
        <translation>CKOPT (oscillator 0: full swing)</translation>
    </message>
    <message>
        <source>BODLEVEL (BOD検出電圧選択)</source>
        <translation>BODLEVEL (brown-out level)</translation>
    </message>
    <message>
        <source>BODEN (BOD 1:無効, 0:有効)</source>
        <translation>BODEN (brown-out detection 1: off, 0: on)</translation>
    </message>
    <message>
        <source>BODPD1 (スリープ中のBOD)</source>
        <translation>BODPD1 (brown-out detection in sleep)</translation>
    </message>
    <message>
        <source>BODPD0 (スリープ中のBOD)</source>
        <translation>BODPD0 (brown-out detection in sleep)</translation>
    </message>
    <message>
        <source>BODACT1 (動作中のBOD)</source>
        <translation>BODACT1 (brown-out detection when active)</translation>
    </message>
    <message>
        <source>BODACT0 (動作中のBOD)</source>
        <translation>BODACT0 (brown-out detection when active)</translation>
    </message>
    <message>
        <source>BOOTSZ1 (ブート領域サイズ)</source>
        <translation>BOOTSZ1 (boot section size)</translation>
    </message>
    <message>
        <source>BOOTSZ0 (ブート領域サイズ)</source>
        <translation>BOOTSZ0 (boot section size)</translation>
    </message>
    <message>
        <source>BOOTRST (リセットベクタ 1:アプリ, 0:ブート領域)</source>
        <translation>BOOTRST (reset vector 1: application, 0: boot section)</translation>
    </message>
    <message>
        <source>HWBE (HWBピンでブート 0:有効)</source>
        <translation>HWBE (boot from the HWB pin; 0: on)</translation>
    </message>
    <message>
        <source>OCDEN (On-Chipデバッグ 1:無効, 0:有効)</source>
        <translation>OCDEN (on-chip debug 1: off, 0: on)</translation>
    </message>
    <message>
        <source>JTAGEN (JTAG 1:無効, 0:有効)</source>
        <translation>JTAGEN (JTAG 1: off, 0: on)</translation>
    </message>
    <message>
        <source>M103C (ATmega103互換 0:有効)</source>
        <translation>M103C (ATmega103 compatibility; 0: on)</translation>
    </message>
    <message>
        <source>M161C (ATmega161互換 0:有効)</source>
        <translation>M161C (ATmega161 compatibility; 0: on)</translation>
    </message>
    <message>
        <source>CFD (クロック異常検出 1:有効, 0:無効)</source>
        <translation>CFD (clock failure detection 1: on, 0: off)</translation>
    </message>
    <message>
        <source>S8515C (AT90S8515互換 0:有効)</source>
        <translation>S8515C (AT90S8515 compatibility; 0: on)</translation>
    </message>
    <message>
        <source>S8535C (AT90S8535互換 0:有効)</source>
        <translation>S8535C (AT90S8535 compatibility; 0: on)</translation>
    </message>
    <message>
        <source>WDTCFG ウォッチドッグ (PERIOD 3:0 起動時の周期, WINDOW 7:4 ウィンドウ, 0:停止)</source>
        <translation>WDTCFG watchdog (PERIOD 3:0 period from start-up, WINDOW 7:4 window; 0: off)</translation>
    </message>
    <message>
        <source>BODCFG 低電圧検出 (LVL 7:5 電圧, SAMPFREQ 4 サンプリング, ACTIVE 3:2 動作時, SLEEP 1:0 スリープ時)</source>
        <translation>BODCFG brown-out detector (LVL 7:5 level, SAMPFREQ 4 sampling, ACTIVE 3:2 when active, SLEEP 1:0 when asleep)</translation>
    </message>
    <message>
        <source>OSCCFG クロック (FREQSEL 1:0 01:16MHz 10:20MHz, OSCLOCK 7 1:校正値を固定)</source>
        <translation>OSCCFG oscillator (FREQSEL 1:0 01: 16 MHz, 10: 20 MHz; OSCLOCK 7 1: calibration locked)</translation>
    </message>
    <message>
        <source>SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, RSTPINCFG 3:2 UPDIピン 01:UPDI 00:GPIO 10:RESET ※UPDI以外にすると高電圧UPDIでしか戻せません, EESAVE 0 1:消去でEEPROMを保持)</source>
        <translation>SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; RSTPINCFG 3:2 UPDI pin 01: UPDI, 00: GPIO, 10: RESET *anything but UPDI takes a high-voltage UPDI programmer to undo; EESAVE 0 1: chip erase keeps the EEPROM)</translation>
    </message>
    <message>
        <source>SYSCFG1 起動時間 (SUT 2:0 0:0ms 1:1ms … 6:32ms 7:64ms)</source>
        <translation>SYSCFG1 start-up time (SUT 2:0 0: 0 ms, 1: 1 ms … 6: 32 ms, 7: 64 ms)</translation>
    </message>
    <message>
        <source>APPEND アプリコード領域の終わり (256バイト単位, 0:フラッシュ末尾まで) 以降はアプリデータ領域</source>
        <translation>APPEND end of the application code section (256-byte blocks; 0: to the end of flash), application data after it</translation>
    </message>
    <message>
        <source>BOOTEND ブート領域の終わり (256バイト単位, 0:ブート領域なし) ※0以外では0番地から書いたイメージの先頭がブート領域に入ります</source>
        <translation>BOOTEND end of the boot section (256-byte blocks; 0: no boot section) *other than 0, an image written from address 0 starts in the boot section</translation>
    </message>
    <message>
        <source>UPDIピンがUPDIでなくなります(GPIOまたはRESET)。USBシリアルのUPDIでは以後つながらず、戻せるのは高電圧UPDIプログラマだけです。書き込んでもよろしいですか？</source>
        <translation>The UPDI pin stops being UPDI (it becomes GPIO or RESET). A serial UPDI adapter can no longer reach the chip; only a high-voltage UPDI programmer can restore it. Write anyway?</translation>
    </message>
    <message>
        <source>TCD0CFG TCD0出力の初期設定 (CMPxEN 7:4 出力許可, CMPx 3:0 初期レベル)</source>
        <translation>TCD0CFG TCD0 outputs at reset (CMPxEN 7:4 enable, CMPx 3:0 levels)</translation>
    </message>
    <message>
        <source>SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, RSTPINCFG 3 PF6 0:GPIO 1:RESET, EESAVE 0 1:消去でEEPROMを保持)</source>
        <translation>SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; RSTPINCFG 3 PF6 0: GPIO, 1: RESET; EESAVE 0 1: chip erase keeps the EEPROM)</translation>
    </message>
    <message>
        <source>OSCCFG クロック (CLKSEL 3:0 0:内蔵高速, 1:内蔵32kHz)</source>
        <translation>OSCCFG oscillator (CLKSEL 3:0 0: internal high-frequency, 1: internal 32 kHz)</translation>
    </message>
    <message>
        <source>SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, CRCSEL 5 0:CRC16 1:CRC32, RSTPINCFG 3:2 PF6 00:入力 10:RESET, EESAVE 0 1:消去でEEPROMを保持)</source>
        <translation>SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; CRCSEL 5 0: CRC16, 1: CRC32; RSTPINCFG 3:2 PF6 00: input, 10: RESET; EESAVE 0 1: chip erase keeps the EEPROM)</translation>
    </message>
    <message>
        <source>CODESIZE ブート領域とアプリコード領域の合計 (512バイト単位, 0:フラッシュ末尾まで) 以降はアプリデータ領域</source>
        <translation>CODESIZE boot and application code sections together (512-byte blocks; 0: to the end of flash), application data after them</translation>
    </message>
    <message>
        <source>BOOTSIZE ブート領域の大きさ (512バイト単位, 0:ブート領域なし) ※0以外では0番地から書いたイメージの先頭がブート領域に入ります</source>
        <translation>BOOTSIZE size of the boot section (512-byte blocks; 0: no boot section) *other than 0, an image written from address 0 starts in the boot section</translation>
    </message>
    <message>
        <source>SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, CRCSEL 5 0:CRC16 1:CRC32, RSTPINCFG PF6を入力またはRESETに, EESAVE 0 1:消去でEEPROMを保持)</source>
        <translation>SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; CRCSEL 5 0: CRC16, 1: CRC32; RSTPINCFG PF6 as input or RESET; EESAVE 0 1: chip erase keeps the EEPROM)</translation>
    </message>
    <message>
        <source>SYSCFG1 (MVSYSCFG 4:3 MVIO 01:2電源 10:単電源, SUT 2:0 起動時間 0:0ms … 7:64ms)</source>
        <translation>SYSCFG1 (MVSYSCFG 4:3 MVIO 01: dual supply, 10: single supply; SUT 2:0 start-up time 0: 0 ms … 7: 64 ms)</translation>
    </message>
    <message>
        <source>SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, CRCSEL 5 0:CRC16 1:CRC32, UPDIPINCFG 4 UPDIピン 1:UPDI 0:GPIO ※0にすると高電圧UPDIでしか戻せません, RSTPINCFG 3 PF6 0:入力 1:RESET, EESAVE 0 1:消去でEEPROMを保持)</source>
        <translation>SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; CRCSEL 5 0: CRC16, 1: CRC32; UPDIPINCFG 4 UPDI pin 1: UPDI, 0: GPIO *0 takes a high-voltage UPDI programmer to undo; RSTPINCFG 3 PF6 0: input, 1: RESET; EESAVE 0 1: chip erase keeps the EEPROM)</translation>
    </message>
    <message>
        <source>OSCCFG クロック (OSCHFFRQ 内蔵高速発振器 0:20MHz 1:16MHz)</source>
        <translation>OSCCFG oscillator (OSCHFFRQ internal oscillator 0: 20 MHz, 1: 16 MHz)</translation>
    </message>
    <message>
        <source>CODESIZE ブート領域とアプリコード領域の合計 (256バイト単位, 0:フラッシュ末尾まで) 以降はアプリデータ領域</source>
        <translation>CODESIZE boot and application code sections together (256-byte blocks; 0: to the end of flash), application data after them</translation>
    </message>
    <message>
        <source>BOOTSIZE ブート領域の大きさ (256バイト単位, 0:ブート領域なし) ※0以外では0番地から書いたイメージの先頭がブート領域に入ります</source>
        <translation>BOOTSIZE size of the boot section (256-byte blocks; 0: no boot section) *other than 0, an image written from address 0 starts in the boot section</translation>
    </message>
</context>
</TS>
