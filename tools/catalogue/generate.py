#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the compiled-in device catalogue and its English texts.

Facts come from two installed sources: avr-libc's io headers, read through
avr-gcc so that each chip's #if blocks resolve (signature, geometry, fuse bit
names and defaults, lock bits), and avrdude.conf (whether the chip is ISP
programmable with paged flash, its EEPROM instruction set, waits, calibration
bytes, and the fuse and lock instructions). Where a data sheet says otherwise,
the tables of overrides below win. Standard library only; run from anywhere:

    tools/catalogue/generate.py [--avrdude-conf PATH] [--quiet]
"""

import argparse
import math
import re
import subprocess
import sys
from collections import OrderedDict
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

ROOT = Path(__file__).resolve().parents[2]
CATALOGUE = ROOT / "src/resources/device.xml"
TRANSLATIONS = ROOT / "src/resources/translations/catalogue_en.ts"
IO_H = Path("/usr/lib/avr/include/avr/io.h")

MAX_FLASH = 256 * 1024
BYTES = ("low", "high", "ext")

# The instructions KIPLO sends for each fuse byte: (read, write), first two
# bytes of each as avrdude writes them. A chip whose fuses answer to other
# instructions is left out.
FUSE_INSTRUCTIONS = {
    "low": ("0101.0000--0000.0000", "1010.1100--1010.0000"),
    "high": ("0101.1000--0000.1000", "1010.1100--1010.1000"),
    "ext": ("0101.0000--0000.1000", "1010.1100--1010.0100"),
}
AVRDUDE_FUSE_MEMORY = {"low": "lfuse", "high": "hfuse", "ext": "efuse"}
# Read Lock bits 58 00 00 oo; Write Lock bits AC E0 00 ii (data in the last byte).
LOCK_READ = "0101.1000--0000.0000"
LOCK_WRITE = "1010.1100--111x.xxxx"

# ---------------------------------------------------------------------------
# Data-sheet overrides. Each entry names what the sources say and what the
# data sheet says instead.

# EEPROM instruction set over ISP. avrdude.conf gives these chips the page
# instructions (C1/C2); their data sheets' serial programming tables list
# only Write EEPROM Memory (C0), so they are written byte by byte.
EEPROM_BYTE_MODE = {
    "ATmega16": "ATmega16 data sheet: no EEPROM page instructions in serial programming",
    "ATmega16A": "ATmega16A data sheet: no EEPROM page instructions in serial programming",
    "ATmega32": "ATmega32 data sheet: no EEPROM page instructions in serial programming",
    "ATmega32A": "ATmega32A data sheet: no EEPROM page instructions in serial programming",
}

# Waits (ms) from the data sheets' minimum wait delay tables where avrdude.conf's
# max_write_delay says otherwise.
WAITS_MS = {
    # ATmega128A data sheet: tWD_FLASH 5 ms, tWD_EEPROM 10 ms, tWD_ERASE 10 ms
    # (the ATmega128 it shares a signature with says 4.5/9/9; avrdude says the same).
    "ATmega128A": {"eeprom": 10, "erase": 10},
    # ATmega2564/1284/644RFR2 data sheet: tWD_FLASH 4.5 ms, tWD_EEPROM 13 ms,
    # tWD_CHIPERASE 18.5 ms; avrdude gives every RFR2 50 ms a flash page (25 s
    # for a full ATmega1284RFR2) and the ATmega1284RFR2 9 ms for the EEPROM.
    # The ATmega64/128RFR2 data sheet has the same table.
    "ATmega64RFR2": {"flash": 5, "eeprom": 13, "erase": 19},
    "ATmega128RFR2": {"flash": 5, "eeprom": 13, "erase": 19},
    "ATmega644RFR2": {"flash": 5, "eeprom": 13, "erase": 19},
    "ATmega1284RFR2": {"flash": 5, "eeprom": 13, "erase": 19},
    # avrdude gives the ATmega165 family 3.6 ms; the ATmega169P data sheet, the
    # same design with an LCD driver, gives tWD_EEPROM 9.0 ms. Longer is safe.
    "ATmega165": {"eeprom": 9},
    "ATmega165A": {"eeprom": 9},
    "ATmega165P": {"eeprom": 9},
    "ATmega165PA": {"eeprom": 9},
}

# Lock instructions: avrdude.conf puts the lock bits of these chips in the
# second byte of Write Lock bits (as on the ATtiny26); the ATtiny261A/461A/861A
# data sheet lists Write Lock bits as AC E0 00 ii like every other chip here.
LOCK_WRITE_STANDARD = {"ATtiny261", "ATtiny261A", "ATtiny461", "ATtiny461A", "ATtiny861", "ATtiny861A"}

# Factory fuse values where avr-libc's *FUSE_DEFAULT is wrong.
FUSE_DEFAULTS = {
    # ATtiny2313A/4313 data sheet: low 0x64 (internal 8 MHz is CKSEL 0100, as on
    # the ATtiny2313); avr-libc has 0x62.
    "ATtiny2313A": {"low": 0x64},
    "ATtiny4313": {"low": 0x64},
    # ATtiny48/88 data sheet: low 0x6E (CKSEL3..2 unprogrammed); avr-libc has 0x62.
    "ATtiny48": {"low": 0x6E},
    "ATtiny88": {"low": 0x6E},
    # ATmega16A data sheet: low 0xE1 (SUT1..0 = 10); avr-libc has 0xC1.
    "ATmega16A": {"low": 0xE1},
    # ATmega8535 data sheet: low 0xE1; avr-libc has 0xC1.
    "ATmega8535": {"low": 0xE1},
    # ATmega164A/PA/324A/PA/644A/PA/1284/P data sheet: low 0x62 (SUT1..0 = 10),
    # high 0x99; avr-libc has low 0x42 for several and high 0x9D for the 1284P.
    "ATmega164A": {"low": 0x62},
    "ATmega164P": {"low": 0x62},
    "ATmega324PA": {"low": 0x62},
    "ATmega644": {"low": 0x62},
    "ATmega644A": {"low": 0x62},
    "ATmega644P": {"low": 0x62},
    "ATmega644PA": {"low": 0x62},
    "ATmega1284P": {"low": 0x62, "high": 0x99},
    # ATmega165A data sheet: 0x62 0x99 0xFF; avr-libc's defaults name bits its
    # header does not define.
    "ATmega165A": {"low": 0x62, "high": 0x99, "ext": 0xFF},
    # ATmega8U2/16U2/32U2 data sheet: low 0x5E (CKSEL 1110, SUT 01), extended
    # 0xF4 (HWBE programmed, BODLEVEL 100); avr-libc has 0x41 and 0xFF.
    "ATmega8U2": {"low": 0x5E, "ext": 0xF4},
    "ATmega16U2": {"low": 0x5E, "ext": 0xF4},
    "ATmega32U2": {"low": 0x5E, "ext": 0xF4},
    # ATmega16U4/32U4 data sheet: 0x5E 0x99 0xF3 (HWBE programmed, BODLEVEL 011);
    # avr-libc has 0x41/0x51, 0x99/0xDD and 0xFF.
    "ATmega16U4": {"low": 0x5E, "high": 0x99, "ext": 0xF3},
    "ATmega32U4": {"low": 0x5E, "high": 0x99, "ext": 0xF3},
}

# Chips that avr-libc 2.0 has no header for, with the facts its header would
# give, from each data sheet ("Fuse Bits", "Signature Bytes", "Page Size").
MISSING_FROM_AVR_LIBC = {
    "ATmega328PB": {
        "signature": (0x1E, 0x95, 0x16),
        "flash": 32768, "flash_page": 128, "eeprom": 1024, "eeprom_page": 4,
        "fuses": OrderedDict([
            ("low", ["CKDIV8", "CKOUT", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"]),
            ("high", ["RSTDISBL", "DWEN", "SPIEN", "WDTON", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"]),
            ("ext", ["-", "-", "-", "-", "CFD", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"]),
        ]),
        # Extended: CFD programmed (0) at delivery, which turns clock failure detection off.
        "defaults": {"low": 0x62, "high": 0xD9, "ext": 0xF7},
        "boot_lock_bits": True,
    },
    "ATmega324PB": {
        "signature": (0x1E, 0x95, 0x17),
        "flash": 32768, "flash_page": 128, "eeprom": 1024, "eeprom_page": 4,
        "fuses": OrderedDict([
            ("low", ["CKDIV8", "CKOUT", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"]),
            ("high", ["OCDEN", "JTAGEN", "SPIEN", "WDTON", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"]),
            ("ext", ["-", "-", "-", "-", "CFD", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"]),
        ]),
        "defaults": {"low": 0x62, "high": 0x99, "ext": 0xF7},
        "boot_lock_bits": True,
    },
}

# Signatures where avr-libc's header differs from the data sheet (avrdude.conf
# agrees with the data sheets). avr-libc 2.0 swaps the ATmega164A and ATmega164P,
# and gives the ATmega169A and the P variants of the 325/3250/329/3290/645/6450/
# 6490 the signature of their older sibling without P.
SIGNATURES = {
    "ATmega164A": (0x1E, 0x94, 0x0F),
    "ATmega164P": (0x1E, 0x94, 0x0A),
    "ATmega169A": (0x1E, 0x94, 0x11),
    "ATmega325P": (0x1E, 0x95, 0x0D),
    "ATmega3250P": (0x1E, 0x95, 0x0E),
    "ATmega329PA": (0x1E, 0x95, 0x0B),
    "ATmega3290P": (0x1E, 0x95, 0x0C),
    "ATmega645P": (0x1E, 0x96, 0x0D),
    "ATmega6450P": (0x1E, 0x96, 0x0E),
    "ATmega6490P": (0x1E, 0x96, 0x0C),
}

# Which CKSEL value selects an external clock, where it is not "all CKSEL bits 0":
# {bit name: required value}.
EXTERNAL_CLOCK = {
    # ATtiny48/88 data sheet: the clock source is CKSEL1..0 (00 external clock);
    # CKSEL3..2 take no part in it.
    "ATtiny48": {"CKSEL1": "0", "CKSEL0": "0"},
    "ATtiny88": {"CKSEL1": "0", "CKSEL0": "0"},
}

# ---------------------------------------------------------------------------
# The four devices KIPLO has always carried keep their names, texts and rules;
# they gain the generated attributes and the debugWIRE warning only.

EXTERNAL_CLOCK_MESSAGE = "クロックが外部設定です。書き込んでもよろしいですか？"
RESET_DISABLED_MESSAGE = "RESETが無効になっています。この設定では書き込めません。"
DEBUGWIRE_MESSAGE = ("DWENが有効です。debugWIREがRESETピンを使うため、"
                     "デバッガで無効にするまでISPで書き込めなくなります。書き込んでもよろしいですか？")
# SPIEN cannot be changed over ISP: a value that unprograms it is refused
# before any byte is sent, instead of failing at the read-back half written.
SPIEN_FIXED_MESSAGE = "SPIENはISPでは変えられません(0のまま)。この値では書き込めません。"

_LOW_2313 = ["クロック分周初期値 (1:1/1, 0:1/8)", "CKOUT (0:PB0にシステムクロックを出力)", "SUT1",
             "SUT0 起動時間1", "CKSEL3 システムクロック選択", "CKSEL2 CKSEL3210=0110:内部128KHz",
             "CKSEL1 0100:内蔵8MHz 0010:内蔵4MHz", "CKSEL0 1111:外部クリスタル"]
_LOW_MEGA = ["クロック分周初期値 (1:1/1, 0:1/8)", "CKOUT (0:PB0にシステムクロックを出力)", "SUT1",
             "SUT0 起動時間", "CKSEL3 システムクロック選択", "CKSEL2 0000:外部",
             "CKSEL1 0010:内部8MHz   0011:内部128KHz", "CKSEL0 010x:低速XTL 011x:高速XTL 1xxx:低電力XTL"]
_HIGH_MEGA_HEAD = ["RSTDISBL (RESETピン 1:有効, 0:無効(PC6))", "DWEN (On-Chipデバッグ 1:無効, 0:有効)",
                   "SPIEN (1:ISP禁止, 0:ISP許可) ※Parallel時のみ", "WDTON (1:WDT通常動作, 0:WDT常時ON)",
                   "EESAVE (消去でEEPROMを 1:消去, 0:保持)"]
_OWN_RULES = [("warning", "low", "****0000", EXTERNAL_CLOCK_MESSAGE),
              ("error", "high", "0*******", RESET_DISABLED_MESSAGE)]

# Texts from bit 7 down; None for a bit the element leaves out.
FIRST_DEVICES = OrderedDict([
    ("ATtiny2313", {
        "signature": "1E910A", "flash": (32, 64), "eeprom": (4, 32),
        "texts": OrderedDict([
            ("low", _LOW_2313),
            ("high", ["DWEN (On-Chipデバッグ 1:無効, 0:有効)", "EESAVE (消去でEEPROMを 1:消去, 0:保持)",
                      "SPIEN (1:ISP禁止, 0:ISP許可) ※Parallel時のみ", "WDTON (1:WDT通常動作, 0:WDT常時ON)",
                      "BODLEVEL2", "BODLEVEL1", "BODLEVEL0 ※データシート参照",
                      "RSTDISBL (RESETピン 1:有効, 0:無効(PA2))"]),
            ("ext", [None] * 7 + ["SPMEN (SPM命令 1:無効, 0:有効)"]),
        ]),
        "rules": [("warning", "low", "****0000", EXTERNAL_CLOCK_MESSAGE),
                  ("error", "high", "*******0", RESET_DISABLED_MESSAGE)],
    }),
    ("ATmega88", {
        "signature": "1E930A", "flash": (64, 128), "eeprom": (4, 128),
        "texts": OrderedDict([
            ("low", _LOW_MEGA),
            ("high", _HIGH_MEGA_HEAD + ["BODLEVEL2 ", "BODLEVEL1 ",
                                        "BODLEVEL0 (111:無, 110:1.8V, 101:2.7V, 100:4.3V)"]),
            ("ext", [None] * 5 + ["BOOTSZ1", "BOOTSZ0 ※データシート参照", "BOOTRST ※データシート参照"]),
        ]),
        "rules": _OWN_RULES,
    }),
    ("ATmega88PA", {"signature": "1E930F", "base": "ATmega88"}),
    ("ATmega328P", {
        "signature": "1E950F", "flash": (128, 256), "eeprom": (4, 256),
        "texts": OrderedDict([
            ("low", _LOW_MEGA),
            ("high", _HIGH_MEGA_HEAD + ["BOOTSZ1", "BOOTSZ0 ※データシート参照", "BOOTRST ※データシート参照"]),
            ("ext", [None] * 5 + ["BODLEVEL2 低電圧検出リセットの制御と電圧選択",
                                  "BODLEVEL1 (111:無, 110:1.8V, 101:2.7V, 100:4.3V)", "BODLEVEL0 "]),
        ]),
        "rules": _OWN_RULES,
    }),
])

# English for the texts the four devices have always carried.
FIRST_DEVICES_ENGLISH = {
    "クロック分周初期値 (1:1/1, 0:1/8)": "Initial clock division (1: 1/1, 0: 1/8)",
    "CKOUT (0:PB0にシステムクロックを出力)": "CKOUT (0: system clock out on PB0)",
    "SUT0 起動時間1": "SUT0 start-up time 1",
    "SUT0 起動時間": "SUT0 start-up time",
    "CKSEL3 システムクロック選択": "CKSEL3 system clock select",
    "CKSEL2 CKSEL3210=0110:内部128KHz": "CKSEL2 CKSEL3210=0110: internal 128 kHz",
    "CKSEL1 0100:内蔵8MHz 0010:内蔵4MHz": "CKSEL1 0100: internal 8 MHz 0010: internal 4 MHz",
    "CKSEL0 1111:外部クリスタル": "CKSEL0 1111: external crystal",
    "CKSEL2 0000:外部": "CKSEL2 0000: external",
    "CKSEL1 0010:内部8MHz   0011:内部128KHz": "CKSEL1 0010: internal 8 MHz   0011: internal 128 kHz",
    "CKSEL0 010x:低速XTL 011x:高速XTL 1xxx:低電力XTL":
        "CKSEL0 010x/011x/1xxx: 32kHz/full-swing/low-power XTL",
    "DWEN (On-Chipデバッグ 1:無効, 0:有効)": "DWEN (on-chip debug 1: off, 0: on)",
    "EESAVE (消去でEEPROMを 1:消去, 0:保持)": "EESAVE (chip erase 1: erases EEPROM, 0: keeps it)",
    "SPIEN (1:ISP禁止, 0:ISP許可) ※Parallel時のみ": "SPIEN (1: ISP off, 0: ISP on) *parallel mode only",
    "WDTON (1:WDT通常動作, 0:WDT常時ON)": "WDTON (1: watchdog normal, 0: always on)",
    "BODLEVEL0 ※データシート参照": "BODLEVEL0 *see the data sheet",
    "RSTDISBL (RESETピン 1:有効, 0:無効(PA2))": "RSTDISBL (reset pin 1: on, 0: off (PA2))",
    "RSTDISBL (RESETピン 1:有効, 0:無効(PC6))": "RSTDISBL (reset pin 1: on, 0: off (PC6))",
    "BODLEVEL0 (111:無, 110:1.8V, 101:2.7V, 100:4.3V)": "BODLEVEL0 (111: off, 110: 1.8V, 101: 2.7V, 100: 4.3V)",
    "BODLEVEL1 (111:無, 110:1.8V, 101:2.7V, 100:4.3V)": "BODLEVEL1 (111: off, 110: 1.8V, 101: 2.7V, 100: 4.3V)",
    "BODLEVEL2 低電圧検出リセットの制御と電圧選択": "BODLEVEL2 brown-out reset on/off and level",
    "BOOTSZ0 ※データシート参照": "BOOTSZ0 *see the data sheet",
    "BOOTRST ※データシート参照": "BOOTRST *see the data sheet",
    "SPMEN (SPM命令 1:無効, 0:有効)": "SPMEN (SPM instruction 1: off, 0: on)",
    EXTERNAL_CLOCK_MESSAGE: "The clock is set to external. Write anyway?",
    RESET_DISABLED_MESSAGE: "This value disables the RESET pin, and ISP would stop working: not written.",
    SPIEN_FIXED_MESSAGE: "SPIEN cannot be changed over ISP (it stays 0): this value is not written.",
    DEBUGWIRE_MESSAGE: ("DWEN is programmed. debugWIRE takes the RESET pin, so ISP stops working "
                        "until a debugger turns it off. Write anyway?"),
}

# ---------------------------------------------------------------------------
# Texts of generated devices: the bit name and a short meaning (0 = programmed).
# Bits not named here get their bare name. Value: (Japanese, English).
BIT_TEXTS = {
    "CKDIV8": ("CKDIV8 (クロック8分周 0:有効)", "CKDIV8 (divide clock by 8; 0: on)"),
    "CKOUT": ("CKOUT (0:CLKOピンにシステムクロックを出力)", "CKOUT (0: system clock out on the CLKO pin)"),
    "SUT": ("SUT (起動時間選択)", "SUT (start-up time)"),
    "SUT1": ("SUT1 (起動時間選択)", "SUT1 (start-up time)"),
    "SUT0": ("SUT0 (起動時間選択)", "SUT0 (start-up time)"),
    "CKSEL3": ("CKSEL3 (クロック源選択)", "CKSEL3 (clock source)"),
    "CKSEL2": ("CKSEL2 (クロック源選択)", "CKSEL2 (clock source)"),
    "CKSEL1": ("CKSEL1 (クロック源選択)", "CKSEL1 (clock source)"),
    "CKSEL0": ("CKSEL0 (クロック源選択)", "CKSEL0 (clock source)"),
    "CKOPT": ("CKOPT (発振器 0:フルスイング)", "CKOPT (oscillator 0: full swing)"),
    "RSTDISBL": ("RSTDISBL (RESETピン 1:有効, 0:無効)", "RSTDISBL (reset pin 1: on, 0: off)"),
    "DWEN": ("DWEN (On-Chipデバッグ 1:無効, 0:有効)", "DWEN (on-chip debug 1: off, 0: on)"),
    "SPIEN": ("SPIEN (1:ISP禁止, 0:ISP許可) ※Parallel時のみ",
              "SPIEN (1: ISP off, 0: ISP on) *parallel mode only"),
    "WDTON": ("WDTON (1:WDT通常動作, 0:WDT常時ON)", "WDTON (1: watchdog normal, 0: always on)"),
    "EESAVE": ("EESAVE (消去でEEPROMを 1:消去, 0:保持)", "EESAVE (chip erase 1: erases EEPROM, 0: keeps it)"),
    "BODLEVEL": ("BODLEVEL (BOD検出電圧選択)", "BODLEVEL (brown-out level)"),
    "BODLEVEL2": ("BODLEVEL2 (BOD検出電圧選択)", "BODLEVEL2 (brown-out level)"),
    "BODLEVEL1": ("BODLEVEL1 (BOD検出電圧選択)", "BODLEVEL1 (brown-out level)"),
    "BODLEVEL0": ("BODLEVEL0 (BOD検出電圧選択)", "BODLEVEL0 (brown-out level)"),
    "BODEN": ("BODEN (BOD 1:無効, 0:有効)", "BODEN (brown-out detection 1: off, 0: on)"),
    "BODACT1": ("BODACT1 (動作中のBOD)", "BODACT1 (brown-out detection when active)"),
    "BODACT0": ("BODACT0 (動作中のBOD)", "BODACT0 (brown-out detection when active)"),
    "BODPD1": ("BODPD1 (スリープ中のBOD)", "BODPD1 (brown-out detection in sleep)"),
    "BODPD0": ("BODPD0 (スリープ中のBOD)", "BODPD0 (brown-out detection in sleep)"),
    "BOOTSZ1": ("BOOTSZ1 (ブート領域サイズ)", "BOOTSZ1 (boot section size)"),
    "BOOTSZ0": ("BOOTSZ0 (ブート領域サイズ)", "BOOTSZ0 (boot section size)"),
    "BOOTRST": ("BOOTRST (リセットベクタ 1:アプリ, 0:ブート領域)",
                "BOOTRST (reset vector 1: application, 0: boot section)"),
    "SPMEN": ("SPMEN (SPM命令 1:無効, 0:有効)", "SPMEN (SPM instruction 1: off, 0: on)"),
    "SELFPRGEN": ("SELFPRGEN (SPM命令 1:無効, 0:有効)", "SELFPRGEN (self-programming 1: off, 0: on)"),
    "HWBE": ("HWBE (HWBピンでブート 0:有効)", "HWBE (boot from the HWB pin; 0: on)"),
    "JTAGEN": ("JTAGEN (JTAG 1:無効, 0:有効)", "JTAGEN (JTAG 1: off, 0: on)"),
    "OCDEN": ("OCDEN (On-Chipデバッグ 1:無効, 0:有効)", "OCDEN (on-chip debug 1: off, 0: on)"),
    "M103C": ("M103C (ATmega103互換 0:有効)", "M103C (ATmega103 compatibility; 0: on)"),
    "M161C": ("M161C (ATmega161互換 0:有効)", "M161C (ATmega161 compatibility; 0: on)"),
    "S8515C": ("S8515C (AT90S8515互換 0:有効)", "S8515C (AT90S8515 compatibility; 0: on)"),
    "S8535C": ("S8535C (AT90S8535互換 0:有効)", "S8535C (AT90S8535 compatibility; 0: on)"),
    "CFD": ("CFD (クロック異常検出 1:有効, 0:無効)", "CFD (clock failure detection 1: on, 0: off)"),
    "LB1": ("LB1 (0:フラッシュとEEPROMの書き込み禁止)", "LB1 (0: no writes to flash and EEPROM)"),
    "LB2": ("LB2 (0:読み出しも禁止 ※LB1と共に)", "LB2 (0: no reads either, with LB1)"),
    "BLB01": ("BLB01 (アプリ領域 0:SPM書き込み禁止)", "BLB01 (application section 0: no SPM writes)"),
    "BLB02": ("BLB02 (アプリ領域 0:ブート領域からのLPM読み出し禁止)",
              "BLB02 (application section 0: no LPM reads from the boot section)"),
    "BLB11": ("BLB11 (ブート領域 0:SPM書き込み禁止)", "BLB11 (boot section 0: no SPM writes)"),
    "BLB12": ("BLB12 (ブート領域 0:アプリ領域からのLPM読み出し禁止)",
              "BLB12 (boot section 0: no LPM reads from the application section)"),
}


def fail(message):
    sys.exit("generate.py: " + message)


# ---------------------------------------------------------------------------
# avr-libc through the compiler

def compiler_chips():
    """(name as avr-gcc spells it for -mmcu, extra arguments) for every chip."""
    helptext = subprocess.run(["avr-gcc", "--target-help"], capture_output=True, text=True,
                              check=True).stdout
    listing = helptext.split("Known MCU names:", 1)[1].split("\n\n", 1)[0]
    known = [m for m in listing.split() if not re.fullmatch(r"avr(\d+|xmega\d+|tiny)", m)]
    chips = OrderedDict((m, ["-mmcu=" + m]) for m in known)
    # io.h selects headers for a few chips this avr-gcc has no -mmcu for; the
    # header needs only the chip's macro, so a generic core reads them.
    for macro in re.findall(r"defined\s*\(?\s*__AVR_(AT\w+?)__", IO_H.read_text()):
        if macro.lower() not in chips:
            chips[macro.lower()] = ["-mmcu=avr5", "-D__AVR_%s__" % macro]
    return chips


# The comments that head each fuse byte's block of FUSE_ macros in the headers.
FUSE_BLOCKS = {"low fuse byte": "low", "lfuse byte": "low", "high fuse byte": "high", "hfuse byte": "high",
               "extended fuse byte": "ext", "efuse byte": "ext", "fuse byte": "single"}


def fuse_value(text):
    m = re.fullmatch(r"(?:\(unsigned char\))?\s*~\s*_BV\(\s*(\d)\s*\)", text.strip())
    return 0xFF ^ (1 << int(m.group(1))) if m else None


# Bit names in avr-libc's headers that the data sheets spell otherwise: the
# AT90USB82/162 headers write "RSTDSBL"; the ATmega649P header calls extended
# fuse bit 0 "RESERVED", which the ATmega329P/3290P/649P/6490P data sheet (and
# avr-libc's headers of the other three) give as RSTDISBL.
BIT_NAMES = {"RSTDSBL": "RSTDISBL", "RESERVED": "RSTDISBL"}


def data_sheet_bit_name(name, bit):
    """The data sheet's name of a fuse bit. Besides BIT_NAMES, some headers name
    the low fuse's start-up and clock bits as one field (SUT_CKSELn, CKSEL_SUTn,
    numbered differently from header to header); by position they are SUT1..0
    (bits 5..4) and CKSEL3..0 (bits 3..0), as the ATtiny828's or ATmega48PA's
    data sheet names them."""
    if name in BIT_NAMES:
        return BIT_NAMES[name]
    if not re.fullmatch(r"SUT_CKSEL\d|CKSEL_SUT\d", name):
        return name
    return "SUT%d" % (bit - 4) if bit >= 4 else "CKSEL%d" % bit


def evaluate(expression, values):
    expression = re.sub(r"\(unsigned char\)", "", expression)
    undefined = [n for n in re.findall(r"\bFUSE_\w+\b", expression) if n not in values]
    if undefined:
        return None
    expression = re.sub(r"\b(FUSE_\w+)\b", lambda m: str(values[m.group(1)]), expression)
    if not re.fullmatch(r"[0-9a-fA-FxX&|~()+\- ]+", expression):
        return None
    return eval(expression)  # only numbers and operators reach here


def header_facts(mcu, args):
    """What avr-libc says about one chip, or None where it does not know the chip."""
    result = subprocess.run(["avr-gcc"] + args + ["-E", "-dD", "-C", "-x", "c", "/dev/null",
                                                  "-include", "avr/io.h"],
                            capture_output=True, text=True, errors="replace")
    if result.returncode != 0:
        return None
    defines = {}
    fuse_bits = OrderedDict()  # byte -> {bit: name}
    block = None
    name = None
    problems = []
    for line in result.stdout.splitlines():
        comment = re.fullmatch(r"\s*/\*\s*(.*?)\s*\*/\s*", line)
        if comment and comment.group(1).lower() in FUSE_BLOCKS:
            block = FUSE_BLOCKS[comment.group(1).lower()]
            fuse_bits.setdefault(block, {})
            continue
        m = re.match(r"#define\s+(\w+)(?:\s+(.*))?$", line)
        if not m:
            continue
        key, value = m.group(1), re.sub(r"/\*.*?\*/", "", m.group(2) or "").strip()
        defines[key] = value
        if key.lower() == "__avr_%s__" % mcu:
            name = key[len("__AVR_"):-2]
        if key.startswith("FUSE_") and fuse_value(value) is not None:
            bit = (~fuse_value(value) & 0xFF).bit_length() - 1
            if block is None:
                problems.append("%s outside a fuse byte block" % key)
            elif bit in fuse_bits[block]:
                problems.append("two fuse bits at %s bit %d" % (block, bit))
            else:
                fuse_bits[block][bit] = key[len("FUSE_"):]
    if name is None:
        return None
    values = {k: fuse_value(v) for k, v in defines.items() if k.startswith("FUSE_") and fuse_value(v) is not None}
    defaults = {}
    for byte, macro in (("low", "LFUSE_DEFAULT"), ("high", "HFUSE_DEFAULT"), ("ext", "EFUSE_DEFAULT")):
        if macro in defines:
            value = evaluate(defines[macro], values)
            defaults[byte] = None if value is None else value & 0xFF

    def number(key):
        return evaluate(re.sub(r"(?<=[0-9A-Fa-f])[UL]+\b", "", defines[key]), {}) if key in defines else None

    def size(key):
        value = number(key)
        return value + 1 if value is not None else 0

    return {
        "name": name,
        "signature": (tuple(int(defines["SIGNATURE_%d" % i], 16) for i in range(3))
                      if "SIGNATURE_2" in defines else None),
        "flash": size("FLASHEND"),
        "flash_page": number("SPM_PAGESIZE") or 0,
        "eeprom": size("E2END"),
        "eeprom_page": number("E2PAGESIZE"),
        "fuse_bytes": int(defines.get("FUSE_MEMORY_SIZE", "0")),
        "fuses": OrderedDict((b, [data_sheet_bit_name(bits.get(bit, "-"), bit) for bit in range(7, -1, -1)])
                             for b, bits in fuse_bits.items()),
        "defaults": defaults,
        "lock_bits": "__LOCK_BITS_EXIST" in defines,
        "boot_lock_bits": "__BOOT_LOCK_BITS_0_EXIST" in defines,
        "boot_lock_bits_1": "__BOOT_LOCK_BITS_1_EXIST" in defines,
        "problems": problems,
    }



# ---------------------------------------------------------------------------
# UPDI chips. avrdude.conf gives each part's signature, memory sizes, page
# sizes and where each memory sits in the UPDI data space; the data sheets'
# memory maps, NVMCTRL and FUSE chapters give the rest: the NVM controller's
# version (as the System Information Block reports it), the configuration
# bytes each family has and their factory values.

# (family, name pattern); the catalogue carries these families in this order.
UPDI_FAMILIES = [
    ("tinyAVR 0", r"ATtiny(2|4|8|16|32)0[2467]"),
    ("tinyAVR 1", r"ATtiny(2|4|8|16|32)1[2467]"),
    ("tinyAVR 2", r"ATtiny(4|8|16|32)2[467]"),
    ("megaAVR 0", r"ATmega(8|16|32|48)0[89]"),
    ("AVR DA", r"AVR(32|64|128)DA(28|32|48|64)"),
    ("AVR DB", r"AVR(32|64|128)DB(28|32|48|64)"),
    ("AVR DD", r"AVR(16|32|64)DD(14|20|28|32)"),
    ("AVR EA", r"AVR(16|32|64)EA(28|32|48)"),
]

# Per family: NVM controller version, where flash, EEPROM, the configuration
# bytes, the lock, the signature row and the user row sit, and the
# configuration bytes as (name, offset from the fuse base, factory value).
# The data sheets' fuse summaries; "Reset" of each fuse register is its
# factory value.
_TINY_LAYOUT = {"nvm": 0, "block": 256, "flash": 0x8000, "eeprom": 0x1400, "fuse": 0x1280, "lock": 0x128A,
                "sigrow": 0x1100, "userrow": 0x1300}
_DX_LAYOUT = {"nvm": 2, "block": 512, "flash": 0x800000, "eeprom": 0x1400, "fuse": 0x1050, "lock": 0x1040,
              "sigrow": 0x1100, "userrow": 0x1080}
UPDI_LAYOUTS = {
    # tinyAVR 0-series: no TCD0, so no TCD0CFG; SYSCFG0 0xF6 (RSTPINCFG = UPDI),
    # OSCCFG 0x02 (20 MHz), SYSCFG1 0x07 (SUT 64 ms).
    "tinyAVR 0": dict(_TINY_LAYOUT, config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x02),
                                            ("SYSCFG0", 5, 0xF6), ("SYSCFG1", 6, 0x07), ("APPEND", 7, 0x00),
                                            ("BOOTEND", 8, 0x00)]),
    "tinyAVR 1": dict(_TINY_LAYOUT, config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x02),
                                            ("TCD0CFG", 4, 0x00), ("SYSCFG0", 5, 0xF6), ("SYSCFG1", 6, 0x07),
                                            ("APPEND", 7, 0x00), ("BOOTEND", 8, 0x00)]),
    # tinyAVR 2-series: the data sheet's revision history gives the factory
    # values with the reserved bits at 1: OSCCFG 0x7E, SYSCFG0 0xF6, SYSCFG1 0xFF.
    "tinyAVR 2": dict(_TINY_LAYOUT, config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x7E),
                                            ("SYSCFG0", 5, 0xF6), ("SYSCFG1", 6, 0xFF), ("APPEND", 7, 0x00),
                                            ("BOOTEND", 8, 0x00)]),
    # megaAVR 0-series: flash at 0x4000; the UPDI pin is a pin of its own, and
    # SYSCFG0's RSTPINCFG (bit 3) chooses only between GPIO and RESET on PF6.
    "megaAVR 0": dict(_TINY_LAYOUT, flash=0x4000,
                      config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x02),
                              ("SYSCFG0", 5, 0xC0), ("SYSCFG1", 6, 0x07), ("APPEND", 7, 0x00),
                              ("BOOTEND", 8, 0x00)]),
    # AVR DA/DB: dedicated UPDI pin; CODESIZE/BOOTSIZE in 512-byte blocks.
    "AVR DA": dict(_DX_LAYOUT, config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x00),
                                       ("TCD0CFG", 4, 0x00), ("SYSCFG0", 5, 0xC0), ("SYSCFG1", 6, 0x00),
                                       ("CODESIZE", 7, 0x00), ("BOOTSIZE", 8, 0x00)]),
    "AVR DB": dict(_DX_LAYOUT, config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x00),
                                       ("TCD0CFG", 4, 0x00), ("SYSCFG0", 5, 0xC0), ("SYSCFG1", 6, 0x08),
                                       ("CODESIZE", 7, 0x00), ("BOOTSIZE", 8, 0x00)]),
    # AVR DD: the UPDI pin can become GPIO (SYSCFG0 UPDIPINCFG, bit 4, 0xD0 leaves it UPDI).
    "AVR DD": dict(_DX_LAYOUT, config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x00),
                                       ("TCD0CFG", 4, 0x00), ("SYSCFG0", 5, 0xD0), ("SYSCFG1", 6, 0x08),
                                       ("CODESIZE", 7, 0x00), ("BOOTSIZE", 8, 0x00)]),
    # AVR EA: NVM controller version 3, sections in 256-byte blocks; no TCD0;
    # UPDIPINCFG as on the DD.
    "AVR EA": dict(_DX_LAYOUT, nvm=3, block=256, config=[("WDTCFG", 0, 0x00), ("BODCFG", 1, 0x00), ("OSCCFG", 2, 0x00),
                                              ("SYSCFG0", 5, 0xD0), ("SYSCFG1", 6, 0x00), ("CODESIZE", 7, 0x00),
                                              ("BOOTSIZE", 8, 0x00)]),
}


# The configuration bytes' texts: (Japanese, English) by family and byte;
# the fields that can cut the adapter off or move the image say so.
_SECTIONS_256 = {
    "APPEND": ("APPEND アプリコード領域の終わり (256バイト単位, 0:フラッシュ末尾まで) 以降はアプリデータ領域",
               "APPEND end of the application code section (256-byte blocks; 0: to the end of flash), "
               "application data after it"),
    "BOOTEND": ("BOOTEND ブート領域の終わり (256バイト単位, 0:ブート領域なし) "
                "※0以外では0番地から書いたイメージの先頭がブート領域に入ります",
                "BOOTEND end of the boot section (256-byte blocks; 0: no boot section) "
                "*other than 0, an image written from address 0 starts in the boot section"),
}
_SECTIONS = {
    512: {
        "CODESIZE": ("CODESIZE ブート領域とアプリコード領域の合計 (512バイト単位, 0:フラッシュ末尾まで) 以降はアプリデータ領域",
                     "CODESIZE boot and application code sections together (512-byte blocks; 0: to the end of "
                     "flash), application data after them"),
        "BOOTSIZE": ("BOOTSIZE ブート領域の大きさ (512バイト単位, 0:ブート領域なし) "
                     "※0以外では0番地から書いたイメージの先頭がブート領域に入ります",
                     "BOOTSIZE size of the boot section (512-byte blocks; 0: no boot section) "
                     "*other than 0, an image written from address 0 starts in the boot section"),
    },
    256: {
        "CODESIZE": ("CODESIZE ブート領域とアプリコード領域の合計 (256バイト単位, 0:フラッシュ末尾まで) 以降はアプリデータ領域",
                     "CODESIZE boot and application code sections together (256-byte blocks; 0: to the end of "
                     "flash), application data after them"),
        "BOOTSIZE": ("BOOTSIZE ブート領域の大きさ (256バイト単位, 0:ブート領域なし) "
                     "※0以外では0番地から書いたイメージの先頭がブート領域に入ります",
                     "BOOTSIZE size of the boot section (256-byte blocks; 0: no boot section) "
                     "*other than 0, an image written from address 0 starts in the boot section"),
    },
}
_COMMON_TEXTS = {
    "WDTCFG": ("WDTCFG ウォッチドッグ (PERIOD 3:0 起動時の周期, WINDOW 7:4 ウィンドウ, 0:停止)",
               "WDTCFG watchdog (PERIOD 3:0 period from start-up, WINDOW 7:4 window; 0: off)"),
    "BODCFG": ("BODCFG 低電圧検出 (LVL 7:5 電圧, SAMPFREQ 4 サンプリング, ACTIVE 3:2 動作時, SLEEP 1:0 スリープ時)",
               "BODCFG brown-out detector (LVL 7:5 level, SAMPFREQ 4 sampling, ACTIVE 3:2 when active, "
               "SLEEP 1:0 when asleep)"),
    "TCD0CFG": ("TCD0CFG TCD0出力の初期設定 (CMPxEN 7:4 出力許可, CMPx 3:0 初期レベル)",
                "TCD0CFG TCD0 outputs at reset (CMPxEN 7:4 enable, CMPx 3:0 levels)"),
}
_TINY_OSC = ("OSCCFG クロック (FREQSEL 1:0 01:16MHz 10:20MHz, OSCLOCK 7 1:校正値を固定)",
             "OSCCFG oscillator (FREQSEL 1:0 01: 16 MHz, 10: 20 MHz; OSCLOCK 7 1: calibration locked)")
_DX_OSC = ("OSCCFG クロック (CLKSEL 3:0 0:内蔵高速, 1:内蔵32kHz)",
           "OSCCFG oscillator (CLKSEL 3:0 0: internal high-frequency, 1: internal 32 kHz)")
_EA_OSC = ("OSCCFG クロック (OSCHFFRQ 内蔵高速発振器 0:20MHz 1:16MHz)",
           "OSCCFG oscillator (OSCHFFRQ internal oscillator 0: 20 MHz, 1: 16 MHz)")
_SUT = ("SYSCFG1 起動時間 (SUT 2:0 0:0ms 1:1ms … 6:32ms 7:64ms)",
        "SYSCFG1 start-up time (SUT 2:0 0: 0 ms, 1: 1 ms … 6: 32 ms, 7: 64 ms)")
_MVIO_SUT = ("SYSCFG1 (MVSYSCFG 4:3 MVIO 01:2電源 10:単電源, SUT 2:0 起動時間 0:0ms … 7:64ms)",
             "SYSCFG1 (MVSYSCFG 4:3 MVIO 01: dual supply, 10: single supply; SUT 2:0 start-up time 0: 0 ms … "
             "7: 64 ms)")
_TINY_SYSCFG0 = ("SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, RSTPINCFG 3:2 UPDIピン 01:UPDI 00:GPIO 10:RESET "
                 "※UPDI以外にすると高電圧UPDIでしか戻せません, EESAVE 0 1:消去でEEPROMを保持)",
                 "SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; RSTPINCFG 3:2 UPDI pin 01: UPDI, 00: GPIO, "
                 "10: RESET *anything but UPDI takes a high-voltage UPDI programmer to undo; EESAVE 0 1: chip "
                 "erase keeps the EEPROM)")
_MEGA0_SYSCFG0 = ("SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, RSTPINCFG 3 PF6 0:GPIO 1:RESET, EESAVE 0 1:消去でEEPROMを保持)",
                  "SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; RSTPINCFG 3 PF6 0: GPIO, 1: RESET; EESAVE 0 1: "
                  "chip erase keeps the EEPROM)")
_DA_SYSCFG0 = ("SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, CRCSEL 5 0:CRC16 1:CRC32, RSTPINCFG 3:2 PF6 00:入力 10:RESET, "
               "EESAVE 0 1:消去でEEPROMを保持)",
               "SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; CRCSEL 5 0: CRC16, 1: CRC32; RSTPINCFG 3:2 PF6 00: "
               "input, 10: RESET; EESAVE 0 1: chip erase keeps the EEPROM)")
_DB_SYSCFG0 = ("SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, CRCSEL 5 0:CRC16 1:CRC32, RSTPINCFG PF6を入力またはRESETに, "
               "EESAVE 0 1:消去でEEPROMを保持)",
               "SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; CRCSEL 5 0: CRC16, 1: CRC32; RSTPINCFG PF6 as input "
               "or RESET; EESAVE 0 1: chip erase keeps the EEPROM)")
_UPDIPIN_SYSCFG0 = ("SYSCFG0 (CRCSRC 7:6 起動時CRC 11:なし, CRCSEL 5 0:CRC16 1:CRC32, UPDIPINCFG 4 UPDIピン 1:UPDI 0:GPIO "
                    "※0にすると高電圧UPDIでしか戻せません, RSTPINCFG 3 PF6 0:入力 1:RESET, EESAVE 0 1:消去でEEPROMを保持)",
                    "SYSCFG0 (CRCSRC 7:6 CRC at start-up 11: none; CRCSEL 5 0: CRC16, 1: CRC32; UPDIPINCFG 4 UPDI "
                    "pin 1: UPDI, 0: GPIO *0 takes a high-voltage UPDI programmer to undo; RSTPINCFG 3 PF6 0: "
                    "input, 1: RESET; EESAVE 0 1: chip erase keeps the EEPROM)")
UPDI_TEXTS = {
    "tinyAVR": dict(_COMMON_TEXTS, OSCCFG=_TINY_OSC, SYSCFG0=_TINY_SYSCFG0, SYSCFG1=_SUT, **_SECTIONS_256),
    "megaAVR 0": dict(_COMMON_TEXTS, OSCCFG=_TINY_OSC, SYSCFG0=_MEGA0_SYSCFG0, SYSCFG1=_SUT, **_SECTIONS_256),
    "AVR DA": dict(_COMMON_TEXTS, OSCCFG=_DX_OSC, SYSCFG0=_DA_SYSCFG0, SYSCFG1=_SUT, **_SECTIONS[512]),
    "AVR DB": dict(_COMMON_TEXTS, OSCCFG=_DX_OSC, SYSCFG0=_DB_SYSCFG0, SYSCFG1=_MVIO_SUT, **_SECTIONS[512]),
    "AVR DD": dict(_COMMON_TEXTS, OSCCFG=_DX_OSC, SYSCFG0=_UPDIPIN_SYSCFG0, SYSCFG1=_MVIO_SUT, **_SECTIONS[512]),
    "AVR EA": dict(_COMMON_TEXTS, OSCCFG=_EA_OSC, SYSCFG0=_UPDIPIN_SYSCFG0, SYSCFG1=_SUT, **_SECTIONS[256]),
}

# Asked before the UPDI pin stops being UPDI: a serial adapter can no longer
# reach the chip. tinyAVR: SYSCFG0 RSTPINCFG (bits 3:2) other than 01;
# AVR DD and EA: SYSCFG0 UPDIPINCFG (bit 4) 0. megaAVR 0, AVR DA and DB have a
# UPDI pin of their own.
UPDI_PIN_MESSAGE = ("UPDIピンがUPDIでなくなります(GPIOまたはRESET)。USBシリアルのUPDIでは以後つながらず、"
                    "戻せるのは高電圧UPDIプログラマだけです。書き込んでもよろしいですか？")
UPDI_PIN_ENGLISH = ("The UPDI pin stops being UPDI (it becomes GPIO or RESET). A serial UPDI adapter can no longer "
                    "reach the chip; only a high-voltage UPDI programmer can restore it. Write anyway?")
UPDI_PIN_PATTERNS = {
    "tinyAVR": ["****00**", "****10**", "****11**"],
    "AVR DD": ["***0****"],
    "AVR EA": ["***0****"],
}


def updi_text_family(family):
    return "tinyAVR" if family.startswith("tinyAVR") else family

# ---------------------------------------------------------------------------
# avrdude.conf

def parse_avrdude(path):
    """Parts by id, each inheriting from its parent, as flat dictionaries."""
    raw = OrderedDict()
    part = memory = None
    pending = ""
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if pending:
            line, pending = pending + " " + line, ""
        if part is None:
            m = re.fullmatch(r'part(?:\s+parent\s+"([^"]+)")?', line)
            if m:
                part = {"parent": m.group(1), "memories": OrderedDict()}
            continue
        m = re.fullmatch(r'memory\s+"([^"]+)"(\s*=\s*NULL\s*;)?', line)
        if m:
            if m.group(2):
                part["memories"][m.group(1)] = None
            else:
                memory = part["memories"][m.group(1)] = {}
            continue
        if line == ";":
            if memory is not None:
                memory = None
            else:
                raw[part["id"]] = part
                part = None
            continue
        if not line.endswith(";"):
            pending = line
            continue
        m = re.fullmatch(r"([a-z_0-9]+)\s*=\s*(.*?)\s*;", line)
        if m:
            (memory if memory is not None else part)[m.group(1)] = m.group(2).strip('"')

    resolved = {}

    def resolve(pid):
        if pid not in resolved:
            p = raw[pid]
            if p["parent"]:
                base = resolve(p["parent"])
                out = {k: v for k, v in base.items() if k != "memories"}
                out.update({k: v for k, v in p.items() if k != "memories"})
                memories = {k: dict(v) for k, v in base["memories"].items()}
                for k, v in p["memories"].items():
                    if v is None:
                        memories.pop(k, None)
                    else:
                        memories.setdefault(k, {}).update(v)
                out["memories"] = memories
            else:
                out = dict(p)
                out["memories"] = {k: v for k, v in p["memories"].items() if v is not None}
            for memory in out["memories"].values():
                for key in [k for k, v in memory.items() if v == "NULL"]:
                    del memory[key]
            resolved[pid] = out
        return resolved[pid]

    return [resolve(pid) for pid in raw]


def avrdude_signature(part):
    if "signature" not in part:
        return None
    return tuple(int(b, 16) for b in part["signature"].split())


def instruction_matches(pattern, expected):
    """Whether the first two bytes of an avrdude instruction are the expected ones ('x' matches any bit)."""
    if not pattern:
        return False
    got = pattern.replace("-", "").replace(".", "")[:16]
    want = expected.replace("-", "").replace(".", "")
    return len(got) == 16 and all(w in ("x", g) or g == "x" for g, w in zip(got, want))


def wait_ms(microseconds):
    return math.ceil(int(microseconds, 0) / 1000) if microseconds else 0


# ---------------------------------------------------------------------------
# Catalogue rows

class Chip:
    def __init__(self, name, facts, part):
        self.name = name
        self.facts = facts
        self.part = part
        memories = part["memories"]
        self.eeprom_memory = memories.get("eeprom", {})
        has_page = "loadpage_lo" in self.eeprom_memory and "writepage" in self.eeprom_memory
        self.eeprom_mode = "byte" if name in EEPROM_BYTE_MODE or not has_page else "page"
        self.eeprom_page = int(self.eeprom_memory.get("page_size", "0"), 0) if has_page else 0
        waits = WAITS_MS.get(name, {})
        self.flash_wait = waits.get("flash", wait_ms(memories.get("flash", {}).get("max_write_delay")))
        self.eeprom_wait = waits.get("eeprom", wait_ms(self.eeprom_memory.get("max_write_delay")))
        self.erase_wait = waits.get("erase", wait_ms(part.get("chip_erase_delay")))
        self.fuse_wait = max(wait_ms(memories.get(AVRDUDE_FUSE_MEMORY[b], {}).get("max_write_delay"))
                             for b in facts["fuses"])
        self.calibration = int(memories["calibration"]["size"], 0) if "calibration" in memories else 0
        lock = memories.get("lock", {})
        lock_write = lock.get("write", "")
        data_in_last_byte = "i" in lock_write.replace(".", "").split("--")[-1]
        self.lock_standard = (instruction_matches(lock.get("read"), LOCK_READ)
                              and instruction_matches(lock_write, LOCK_WRITE)
                              and (data_in_last_byte or name in LOCK_WRITE_STANDARD))

    @property
    def signature(self):
        return "%02X%02X%02X" % self.facts["signature"]

    def geometry(self):
        f = self.facts
        eeprom_page = self.eeprom_page if self.eeprom_mode == "page" else f["eeprom_page"] or 4
        return (f["flash_page"], f["flash"] // f["flash_page"], eeprom_page, f["eeprom"] // eeprom_page)


def leave_out_reason(facts, part):
    """Why a chip is not in the catalogue, or None."""
    modes = part.get("prog_modes", "")
    if "PM_ISP" not in modes:
        return "not ISP-programmable (%s)" % (modes or "no programming modes")
    if facts["flash"] > MAX_FLASH:
        return "flash over 256 KiB (%d KiB)" % (facts["flash"] // 1024)
    flash = part["memories"].get("flash", {})
    if flash.get("paged") != "yes" or not facts["flash_page"]:
        return "flash not paged over ISP"
    if facts.get("problems"):
        return "avr-libc's fuse bits not understood: " + "; ".join(facts["problems"])
    for byte in facts["fuses"]:
        if byte not in FUSE_INSTRUCTIONS:
            return "a single fuse byte with its own instructions"
        memory = part["memories"].get(AVRDUDE_FUSE_MEMORY[byte], {})
        read, write = FUSE_INSTRUCTIONS[byte]
        if not (instruction_matches(memory.get("read"), read) and instruction_matches(memory.get("write"), write)):
            return "%s fuse instructions differ from %s / %s" % (byte, read, write)
    if not facts["fuses"]:
        return "no fuse bytes in avr-libc"
    return None


def collect(avrdude_conf):
    parts = {p.get("desc", "").lower(): p for p in parse_avrdude(avrdude_conf)}
    chips, left_out, notes = [], [], []
    seen = set()
    headers = [(mcu, header_facts(mcu, args)) for mcu, args in compiler_chips().items()]
    for name, extra in MISSING_FROM_AVR_LIBC.items():
        facts = dict(extra, name=name, fuse_bytes=len(extra["fuses"]), lock_bits=True,
                     boot_lock_bits_1=extra["boot_lock_bits"])
        headers.append((name.lower(), facts))
    for mcu, facts in headers:
        if facts is None:
            left_out.append((mcu, "avr-libc has no io header for it"))
            continue
        name = facts["name"]
        if name in seen:
            continue
        seen.add(name)
        # Matched by name only: avr-libc knows automotive chips that share a
        # signature with an ATtiny or AT90USB but are not the same part.
        part = parts.get(name.lower())
        if part is None:
            left_out.append((name, "no part in avrdude.conf, so nothing says how its EEPROM is written"))
            continue
        fill_in(facts, part, notes)
        reason = leave_out_reason(facts, part)
        if reason is None and avrdude_signature(part) != facts["signature"]:
            notes.append("%s: signature %s in avr-libc, %s in avrdude.conf" % (name, hex_signature(facts["signature"]),
                                                                              hex_signature(avrdude_signature(part))))
            reason = "the sources give different signatures and no data sheet settles it"
        if reason:
            left_out.append((name, reason))
            continue
        chip = Chip(name, facts, part)
        compare_sources(chip, notes)
        chips.append(chip)
    return chips, left_out, notes


def hex_signature(signature):
    return "%02X%02X%02X" % signature if signature else "none"


def fill_in(facts, part, notes):
    """Corrects avr-libc's facts from the data sheets, and fills its gaps from avrdude.conf."""
    name = facts["name"]
    if name in SIGNATURES:
        notes.append("%s: signature %s in avr-libc, %s in the data sheet" % (name, hex_signature(facts["signature"]),
                                                                          hex_signature(SIGNATURES[name])))
        facts["signature"] = SIGNATURES[name]
    elif facts["signature"] is None and avrdude_signature(part):
        facts["signature"] = avrdude_signature(part)
        notes.append("%s: no signature in avr-libc; avrdude.conf's %s taken" % (name, hex_signature(facts["signature"])))
    defaults = facts["defaults"]
    for byte, value in FUSE_DEFAULTS.get(name, {}).items():
        if defaults.get(byte) != value:
            was = "%02X" % defaults[byte] if defaults.get(byte) is not None else "none"
            notes.append("%s: %s fuse default %s in avr-libc, %02X in the data sheet" % (name, byte, was, value))
        defaults[byte] = value
    flash = part["memories"].get("flash", {})
    if not facts["flash_page"] and flash.get("paged") == "yes":
        # Chips without self-programming have no SPM_PAGESIZE in avr-libc.
        facts["flash_page"] = int(flash.get("page_size", "0"), 0)
        notes.append("%s: no SPM_PAGESIZE in avr-libc; avrdude.conf's flash page of %d bytes taken"
                     % (name, facts["flash_page"]))


def compare_sources(chip, notes):
    f, memories = chip.facts, chip.part["memories"]
    flash = memories.get("flash", {})
    checks = [("flash size", f["flash"], int(flash.get("size", "0"), 0)),
              ("flash page", f["flash_page"], int(flash.get("page_size", "0"), 0)),
              ("EEPROM size", f["eeprom"], int(chip.eeprom_memory.get("size", "0"), 0))]
    if chip.eeprom_mode == "page":
        checks.append(("EEPROM page", f["eeprom_page"], chip.eeprom_page))
    for what, libc, dude in checks:
        if libc != dude:
            notes.append("%s: %s %s in avr-libc, %s in avrdude.conf" % (chip.name, what, libc, dude))
    if f["fuse_bytes"] != len(f["fuses"]):
        notes.append("%s: FUSE_MEMORY_SIZE %d but %d fuse byte blocks" % (chip.name, f["fuse_bytes"], len(f["fuses"])))
    avrdude_bytes = [b for b in BYTES if AVRDUDE_FUSE_MEMORY[b] in memories]
    if avrdude_bytes != list(f["fuses"]):
        notes.append("%s: fuse bytes %s in avr-libc, %s in avrdude.conf"
                     % (chip.name, " ".join(f["fuses"]), " ".join(avrdude_bytes)))
    if chip.name in EEPROM_BYTE_MODE and "loadpage_lo" in chip.eeprom_memory:
        notes.append("%s: avrdude.conf has EEPROM page instructions; %s" % (chip.name, EEPROM_BYTE_MODE[chip.name]))
    if not chip.lock_standard:
        notes.append("%s: lock instructions are not 58 00 / AC E0 00 ii in avrdude.conf; no <lock> element"
                     % chip.name)


def merge_by_signature(chips, notes):
    """One row per signature: (name, aliases, chip whose facts are written)."""
    groups = OrderedDict()
    for chip in chips:
        groups.setdefault(chip.signature, []).append(chip)
    first_names = {v["signature"]: k for k, v in FIRST_DEVICES.items()}
    rows = []
    for signature, group in groups.items():
        names = sorted((c.name for c in group), key=lambda n: (len(n), n))
        name = first_names.get(signature, names[0])
        if name not in names:
            fail("%s (%s) is not among avr-libc's chips %s" % (name, signature, names))
        # Same signature, same programming interface: where the headers of the
        # variants differ, the one that names the most fuse bits is the most
        # complete (avr-libc's ATmega169 lacks the RSTDISBL its 169PA has).
        named = lambda c: sum(n != "-" for bits in c.facts["fuses"].values() for n in bits)
        chip = max(group, key=lambda c: (named(c), c.name == name))
        for other in group:
            if other is chip:
                continue
            for attribute in ("flash_wait", "eeprom_wait", "erase_wait"):
                setattr(chip, attribute, max(getattr(chip, attribute), getattr(other, attribute)))
            for what, mine, theirs in (("geometry", chip.geometry(), other.geometry()),
                                       ("EEPROM mode", chip.eeprom_mode, other.eeprom_mode),
                                       ("fuse bits", describe_fuses(chip), describe_fuses(other)),
                                       ("fuse defaults", describe_defaults(chip), describe_defaults(other))):
                if mine != theirs:
                    notes.append("%s and %s share %s but differ in %s (%s / %s); the row %s follows %s"
                                 % (chip.name, other.name, signature, what, mine, theirs, name, chip.name))
        rows.append((name, [n for n in names if n != name], chip))
    return rows


def describe_fuses(chip):
    return "; ".join("%s: %s" % (b, " ".join(n)) for b, n in chip.facts["fuses"].items())


def describe_defaults(chip):
    return " ".join("%s=%s" % (b, "%02X" % v if v is not None else "?") for b, v in chip.facts["defaults"].items())


def sort_key(row):
    name = row[0]
    family = next(i for i, prefix in enumerate(("ATtiny", "ATmega", "AT90", "")) if name.startswith(prefix))
    m = re.match(r"[A-Za-z]+?(\d+)(.*)", name)
    return (family, int(m.group(1)), m.group(2)) if m else (family, 0, name)


# ---------------------------------------------------------------------------
# Fuse facts of a row

def pattern(byte_names, required):
    """An 8-character pattern from bit 7 down: required maps bit name to '0' or '1'."""
    return "".join(required.get(n, "*") for n in byte_names)


def generated_rules(chip):
    rules = []
    fuses = chip.facts["fuses"]
    for byte, names in fuses.items():
        cksel = [n for n in names if re.fullmatch(r"CKSEL\d", n)]
        if cksel:
            required = EXTERNAL_CLOCK.get(chip.name, {n: "0" for n in cksel})
            rules.append(("warning", byte, pattern(names, required), EXTERNAL_CLOCK_MESSAGE))
            break
    rules += bit_rules(chip, "RSTDISBL", "error", RESET_DISABLED_MESSAGE)
    return rules + family_rules(chip)


def family_rules(chip):
    """The rules every row gets whatever its own: debugWIRE asks, an unprogrammed SPIEN is refused."""
    return (bit_rules(chip, "DWEN", "warning", DEBUGWIRE_MESSAGE) +
            bit_rules(chip, "SPIEN", "error", SPIEN_FIXED_MESSAGE, "1"))


def bit_rules(chip, bit, kind, message, value="0"):
    return [(kind, byte, pattern(names, {bit: value}), message)
            for byte, names in chip.facts["fuses"].items() if bit in names]


def lock_names(facts):
    names = ["-"] * 6 + ["LB2", "LB1"]
    if facts["boot_lock_bits"]:
        names[4:6] = ["BLB02", "BLB01"]
    if facts.get("boot_lock_bits_1"):
        names[2:4] = ["BLB12", "BLB11"]
    return names


# ---------------------------------------------------------------------------
# Output

HEADER = """\ufeff<?xml version="1.0" encoding="UTF-8"?>
<!--
  Devices known to KIPLO. A file of the same name beside the program replaces this one.
  Page sizes are in bytes: data sheets give the flash page size in 16-bit words,
  so the flash pagesize here is twice the data-sheet figure.
-->
<!--
  Written by tools/catalogue/generate.py from avr-libc's io headers and avrdude.conf,
  corrected where the data sheets say otherwise; change the script, not the rows.
  aliases: other chips with the same signature. fusebytes: the fuse bytes the chip has,
  of "low high ext" (all three when absent). Bytes are hexadecimal, waits milliseconds:
  flash wait after each page (5 when absent), eeprom wait after each page, or each byte
  where mode="byte" (no EEPROM page instructions over ISP), erase wait after Chip Erase
  (9 when absent). fuse/lock names: the bit names from bit 7 down, "-" for no bit.
  calibration bytes: how many oscillator calibration bytes the chip has.
  interface="updi": programmed over UPDI, not ISP. updi: the NVM controller's version and,
  hexadecimal, where flash, EEPROM, the fuses, the lock, the signature row and the user row
  sit in the UPDI data space. config: a configuration byte, its offset from the fuses and
  its factory value; block: the unit of the boot and application section sizes, in bytes.
  config rules: patterns over the named configuration byte.
-->
<avrdevices>
"""

TEMPLATE = """  <!-- Template for a new device:
  <device name="" signature="">
    <flash pagesize="" npages=""/>
    <eeprom pagesize="" npages=""/>
    <fuse name="low" bit7="" bit6="" bit5="" bit4="" bit3="" bit2="" bit1="" bit0=""/>
    <fuse name="high" bit7="" bit6="" bit5="" bit4="" bit3="" bit2="" bit1="" bit0=""/>
    <fuse name="ext" bit7="" bit6="" bit5="" bit4="" bit3="" bit2="" bit1="" bit0=""/>
    <warning fuse="" pattern="" message=""/>
    <error fuse="" pattern="" message=""/>
  </device>
  -->
</avrdevices>
"""


def attributes(pairs):
    return "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in pairs)


def bit_lines(texts, indent):
    """bitN attributes from bit 7 down, one a line, leaving out bits without text."""
    return ["%sbit%d=%s" % (indent, 7 - i, quoteattr(t)) for i, t in enumerate(texts) if t is not None]


def element_with_bits(head, texts, indent="    "):
    """An element with its bit texts one a line, aligned under its first attribute."""
    lines = bit_lines(texts, indent + " " * (len(head.split()[0]) + 2))
    if not lines:
        return ["%s<%s/>" % (indent, head)]
    return ["%s<%s" % (indent, head)] + lines[:-1] + [lines[-1] + "/>"]


def device_lines(name, aliases, chip, texts, rules):
    """The device element's lines, and every text they carry (for the English catalogue)."""
    f = chip.facts
    written = [t for byte in texts.values() for t in byte if t is not None]
    flash_page, flash_pages, eeprom_page, eeprom_pages = chip.geometry()
    head = [("name", name), ("signature", chip.signature)]
    if aliases:
        head.append(("aliases", " ".join(aliases)))
    if list(f["fuses"]) != list(BYTES):
        head.append(("fusebytes", " ".join(f["fuses"])))
    lines = ["  <device%s>" % attributes(head)]
    flash = [("pagesize", flash_page), ("npages", flash_pages)]
    if chip.flash_wait > 5:
        flash.append(("wait", chip.flash_wait))
    lines.append("    <flash%s/>" % attributes(flash))
    eeprom = [("pagesize", eeprom_page), ("npages", eeprom_pages)]
    if chip.eeprom_mode == "byte":
        eeprom.append(("mode", "byte"))
    eeprom.append(("wait", chip.eeprom_wait))
    lines.append("    <eeprom%s/>" % attributes(eeprom))
    if chip.erase_wait > 9:
        lines.append("    <erase%s/>" % attributes([("wait", chip.erase_wait)]))
    for byte, names in f["fuses"].items():
        if f["defaults"].get(byte) is None:
            fail("%s: no factory value of the %s fuse; give it in FUSE_DEFAULTS" % (chip.name, byte))
        head = 'fuse%s' % attributes([("name", byte), ("default", "%02X" % f["defaults"][byte]),
                                      ("names", " ".join(names))])
        lines += element_with_bits(head, texts[byte])
    if f["lock_bits"] and chip.lock_standard:
        names = lock_names(f)
        head = "lock%s" % attributes([("default", "FF"), ("names", " ".join(names))])
        lock_texts = generated_texts(names)
        lines += element_with_bits(head, lock_texts)
        written += lock_texts
    if chip.calibration:
        lines.append("    <calibration%s/>" % attributes([("bytes", chip.calibration)]))
    for kind, byte, pat, message in rules:
        if byte not in f["fuses"] or len(pat) != 8:
            fail("%s: rule on %s with pattern %r" % (name, byte, pat))
        lines.append("    <%s%s/>" % (kind, attributes([("fuse", byte), ("pattern", pat), ("message", message)])))
        written.append(message)
    lines.append("  </device>")
    return lines, written


# ---------------------------------------------------------------------------
# UPDI rows

def updi_family(name):
    for family, name_pattern in UPDI_FAMILIES:
        if re.fullmatch(name_pattern, name):
            return family
    return None


def number_of(memory, key, default=None):
    value = memory.get(key)
    return int(value, 0) if value is not None else default


def updi_chips(avrdude_conf, notes):
    """(family, name, facts) of every UPDI part of the families, in catalogue order."""
    chips = []
    for part in parse_avrdude(avrdude_conf):
        name = part.get("desc", "")
        family = updi_family(name)
        if family is None or "PM_UPDI" not in part.get("prog_modes", ""):
            continue
        layout = UPDI_LAYOUTS[family]
        memories = part["memories"]
        flash, eeprom = memories["flash"], memories["eeprom"]
        facts = {
            "signature": hex_signature(avrdude_signature(part)),
            "flash_page": number_of(flash, "page_size"),
            "flash_size": number_of(flash, "size"),
            # The Dx NVM controller writes EEPROM a byte at a time: avrdude
            # gives no page size there.
            "eeprom_page": number_of(eeprom, "page_size", 1),
            "eeprom_size": number_of(eeprom, "size"),
        }
        sources = {"flash": number_of(flash, "offset"), "eeprom": number_of(eeprom, "offset"),
                   "fuse": number_of(memories["fuse0"], "offset"), "lock": number_of(memories["lock"], "offset"),
                   "sigrow": number_of(memories["signature"], "offset"),
                   "userrow": number_of(memories["userrow"], "offset")}
        for key, value in sources.items():
            if value != layout[key]:
                notes.append("%s: %s at 0x%X in avrdude.conf, 0x%X in the data sheet"
                             % (name, key, value, layout[key]))
        chips.append((family, name, facts))
    order = [f for f, _ in UPDI_FAMILIES]
    number = lambda n: int(re.search(r"\d+", n[3 if n.startswith("AVR") else 6:]).group(0))
    pins = lambda n: int(re.search(r"(\d+)$", n).group(1)) if n.startswith("AVR") else 0
    chips.sort(key=lambda c: (order.index(c[0]), number(c[1]), pins(c[1]), c[1]))
    found = {f for f, _, _ in chips}
    for family in order:
        if family not in found:
            fail("no %s part in avrdude.conf" % family)
    return chips


def updi_device_lines(family, name, facts):
    f = facts
    layout = UPDI_LAYOUTS[family]
    for size, page, what in ((f["flash_size"], f["flash_page"], "flash"), (f["eeprom_size"], f["eeprom_page"], "EEPROM")):
        if size % page:
            fail("%s: %s of %d bytes is not whole pages of %d" % (name, what, size, page))
    lines = ["  <device%s>" % attributes([("name", name), ("signature", f["signature"]), ("interface", "updi")])]
    lines.append("    <flash%s/>" % attributes([("pagesize", f["flash_page"]),
                                               ("npages", f["flash_size"] // f["flash_page"])]))
    lines.append("    <eeprom%s/>" % attributes([("pagesize", f["eeprom_page"]),
                                                ("npages", f["eeprom_size"] // f["eeprom_page"])]))
    lines.append("    <updi%s/>" % attributes([("nvm", layout["nvm"]), ("block", layout["block"])] + [
        (key, "%X" % layout[key]) for key in ("flash", "eeprom", "fuse", "lock", "sigrow", "userrow")]))
    texts = UPDI_TEXTS[updi_text_family(family)]
    written = []
    for config, offset, default in layout["config"]:
        text = texts[config][0]
        lines.append("    <config%s/>" % attributes([("name", config), ("offset", offset),
                                                      ("default", "%02X" % default), ("text", text)]))
        written.append(text)
    lines.append("    <calibration%s/>" % attributes([("bytes", 0)]))
    for pin_pattern in UPDI_PIN_PATTERNS.get(updi_text_family(family), []):
        lines.append("    <warning%s/>" % attributes([("config", "SYSCFG0"), ("pattern", pin_pattern),
                                                       ("message", UPDI_PIN_MESSAGE)]))
        written.append(UPDI_PIN_MESSAGE)
    lines.append("  </device>")
    return lines, written


def generated_texts(names):
    return [None if n == "-" else BIT_TEXTS.get(n, (n,))[0] for n in names]


def write_catalogue(rows, updi):
    by_name = {row[0]: row for row in rows}
    lines = []
    texts_used = []
    for name, first in FIRST_DEVICES.items():
        if name not in by_name:
            fail("%s is not among the generated rows" % name)
        _, aliases, chip = by_name.pop(name)
        if "base" in first:
            # Rules are an element's own: the row repeats its base's.
            head = [("name", name), ("signature", first["signature"])]
            if aliases:
                head.append(("aliases", " ".join(aliases)))
            head.append(("base", first["base"]))
            lines.append("  <device%s>" % attributes(head))
            rules = FIRST_DEVICES[first["base"]]["rules"] + family_rules(chip)
            for kind, byte, pat, message in rules:
                lines.append("    <%s%s/>" % (kind, attributes([("fuse", byte), ("pattern", pat),
                                                               ("message", message)])))
                texts_used.append(message)
            lines.append("  </device>")
            continue
        geometry = chip.geometry()
        if (geometry[:2], geometry[2:]) != (first["flash"], first["eeprom"]) or first["signature"] != chip.signature:
            fail("%s: the sources give %s %s, the catalogue has always had %s %s %s"
                 % (name, chip.signature, geometry, first["signature"], first["flash"], first["eeprom"]))
        if list(first["texts"]) != list(chip.facts["fuses"]):
            fail("%s: fuse bytes differ from avr-libc's" % name)
        rules = first["rules"] + family_rules(chip)
        device, texts = device_lines(name, aliases, chip, first["texts"], rules)
        lines += device
        texts_used += texts
    for name, aliases, chip in sorted(by_name.values(), key=sort_key):
        texts = OrderedDict((b, generated_texts(n)) for b, n in chip.facts["fuses"].items())
        rules = generated_rules(chip)
        device, written = device_lines(name, aliases, chip, texts, rules)
        lines += device
        texts_used += written
    for family, name, facts in updi:
        device, written = updi_device_lines(family, name, facts)
        lines += device
        texts_used += written
    CATALOGUE.write_text(HEADER + "\n".join(lines) + "\n" + TEMPLATE, encoding="utf-8")
    return texts_used


def english(text):
    if text in FIRST_DEVICES_ENGLISH:
        return FIRST_DEVICES_ENGLISH[text]
    if text == UPDI_PIN_MESSAGE:
        return UPDI_PIN_ENGLISH
    for family_texts in UPDI_TEXTS.values():
        for japanese, translation in family_texts.values():
            if japanese == text:
                return translation
    for japanese, translation in BIT_TEXTS.values():
        if japanese == text:
            return translation
    fail("no English for %r" % text)


def write_translations(texts_used):
    """One message per distinct text that says more than a bare bit name."""
    messages = OrderedDict()
    for text in texts_used:
        if text is not None and not re.fullmatch(r"[A-Za-z0-9_]+ *", text):
            messages.setdefault(text, english(text))
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>", '<TS version="2.1" language="en">',
           "<context>", "    <name>DeviceCatalogue</name>"]
    for source, translation in messages.items():
        out += ["    <message>", "        <source>%s</source>" % escape(source),
                "        <translation>%s</translation>" % escape(translation), "    </message>"]
    out += ["</context>", "</TS>"]
    TRANSLATIONS.write_text("\n".join(out) + "\n", encoding="utf-8")
    return len(messages)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--avrdude-conf", default="/etc/avrdude.conf")
    parser.add_argument("--quiet", action="store_true", help="print nothing but errors")
    options = parser.parse_args()

    chips, left_out, notes = collect(options.avrdude_conf)
    rows = merge_by_signature(chips, notes)
    updi = updi_chips(options.avrdude_conf, notes)
    signatures = [chip.signature for _, _, chip in rows] + [facts["signature"] for _, _, facts in updi]
    if len(set(signatures)) != len(signatures):
        fail("a UPDI chip shares a signature with another row")
    texts = write_catalogue(rows, updi)
    count = write_translations(texts)
    if options.quiet:
        return
    print("%d rows (%d chips) and %d UPDI rows in %s, %d messages in %s" % (len(rows), len(chips), len(updi),
                                                                           CATALOGUE.relative_to(ROOT),
                                                                           count, TRANSLATIONS.relative_to(ROOT)))
    print("\nLeft out:")
    for name, reason in left_out:
        print("  %-16s %s" % (name, reason))
    waits = OrderedDict()
    for name, _, chip in rows:
        waits.setdefault(chip.fuse_wait, []).append(name)
    print("\nFuse write waits in avrdude.conf (the catalogue has no attribute for them):")
    for wait, names in sorted(waits.items()):
        print("  %2d ms: %s" % (wait, " ".join(names)))
    print("\nSources compared:")
    for note in notes:
        print("  " + note)


if __name__ == "__main__":
    main()
