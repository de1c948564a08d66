<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Messages</name>
    <message>
        <source>tr_copyright</source>
        <translation>Copyright (C) 2026 the KIPLO developers.</translation>
    </message>
    <message>
        <source>tr_err_catalogue_hint</source>
        <translation>A device with signature %1 can be used once it is added to a device.xml in the program's folder.</translation>
    </message>
    <message>
        <source>tr_err_devicemismatch</source>
        <translation>The target (%1, signature %2) is not the selected device (%3, signature %4). Nothing is written or read.</translation>
    </message>
    <message>
        <source>tr_err_fileopen</source>
        <translation>Cannot open the file: </translation>
    </message>
    <message>
        <source>tr_err_fusereadback</source>
        <translation>%1 read back differs from the value written (written 0x%2, read 0x%3).</translation>
    </message>
    <message>
        <source>tr_err_hexcorrupt</source>
        <translation>Line %1 of the HEX file is corrupt: </translation>
    </message>
    <message>
        <source>tr_err_hextoolarge</source>
        <translation>The HEX file holds data beyond 256 KB: </translation>
    </message>
    <message>
        <source>tr_err_imageempty</source>
        <translation>The image file is empty: </translation>
    </message>
    <message>
        <source>tr_err_imagetoolarge</source>
        <translation>The image (%1 bytes) does not fit the memory (%2 bytes): </translation>
    </message>
    <message>
        <source>tr_err_lockreadback</source>
        <translation>Lock bits read back differ from the value written (written 0x%1, read 0x%2).</translation>
    </message>
    <message>
        <source>tr_err_methodnoeeprom</source>
        <translation>This method cannot read or write EEPROM.</translation>
    </message>
    <message>
        <source>tr_err_methodnoerase</source>
        <translation>This method cannot do a Chip Erase.</translation>
    </message>
    <message>
        <source>tr_nopins</source>
        <translation>This method has no bridge pins.</translation>
    </message>
    <message>
        <source>tr_err_methodnoversion</source>
        <translation>This method has no bridge to ask for its version.</translation>
    </message>
    <message>
        <source>tr_err_methodnofuses</source>
        <translation>This method cannot read or write fuses and lock bits.</translation>
    </message>
    <message>
        <source>tr_err_nochip</source>
        <translation>No chip answered (signature %1): check the power, reset, clock, the four wires and the method.</translation>
    </message>
    <message>
        <source>tr_err_readlocked</source>
        <translation>The lock bits (0x%1) forbid reading. Chip Erase clears them.</translation>
    </message>
    <message>
        <source>tr_err_target_unknown</source>
        <translation>Unknown AVR: </translation>
    </message>
    <message>
        <source>tr_freesoftware</source>
        <translation>This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.</translation>
    </message>
    <message>
        <source>tr_fuse_extended</source>
        <translation>Extended fuse</translation>
    </message>
    <message>
        <source>tr_fuse_high</source>
        <translation>High fuse</translation>
    </message>
    <message>
        <source>tr_fuse_low</source>
        <translation>Low fuse</translation>
    </message>
    <message>
        <source>tr_invalid_file</source>
        <translation>Cannot read the file: </translation>
    </message>
    <message>
        <source>tr_licence</source>
        <translation>License GPL-3.0-or-later: GNU GPL version 3 or later</translation>
    </message>
    <message>
        <source>tr_method_async</source>
        <translation>Asynchronous (bridge)</translation>
    </message>
    <message>
        <source>tr_method_spi</source>
        <translation>SPI</translation>
    </message>
    <message>
        <source>tr_msg_calibration</source>
        <translation>Oscillator calibration: %1</translation>
    </message>
    <message>
        <source>tr_msg_completed</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>tr_msg_comportopened</source>
        <translation>Serial port opened.</translation>
    </message>
    <message>
        <source>tr_msg_erased</source>
        <translation>Chip erased (flash and EEPROM).</translation>
    </message>
    <message>
        <source>tr_msg_erased_eepromkept</source>
        <translation>Chip erased (flash only; EESAVE kept the EEPROM).</translation>
    </message>
    <message>
        <source>tr_msg_fuseread</source>
        <translation>Fuses read.</translation>
    </message>
    <message>
        <source>tr_msg_fusewrite</source>
        <translation>Fuses written.</translation>
    </message>
    <message>
        <source>tr_msg_interrupted_eeprom</source>
        <translation>Interrupted: the flash is written, the EEPROM partly; write again.</translation>
    </message>
    <message>
        <source>tr_msg_interrupted_erased</source>
        <translation>Interrupted: the flash is erased and no page is written yet; write again.</translation>
    </message>
    <message>
        <source>tr_msg_interrupted_flash</source>
        <translation>Interrupted: flash partly written, pages %1–%2 of %3; write again.</translation>
    </message>
    <message>
        <source>tr_msg_interrupted_nothing</source>
        <translation>Interrupted before anything was written: the chip is as it was.</translation>
    </message>
    <message>
        <source>tr_msg_interrupted_read</source>
        <translation>Interrupted: nothing was saved, %1 is as it was.</translation>
    </message>
    <message>
        <source>tr_msg_interrupted_verify</source>
        <translation>Interrupted during the verification: what was written is not verified.</translation>
    </message>
    <message>
        <source>tr_msg_lockread</source>
        <translation>Lock bits read.</translation>
    </message>
    <message>
        <source>tr_msg_lockwarning</source>
        <translation>Writing these lock bits sets the following restrictions, which only Chip Erase lifts. Write anyway?
%1</translation>
    </message>
    <message>
        <source>tr_msg_lockwrite</source>
        <translation>Lock bits written.</translation>
    </message>
    <message>
        <source>tr_msg_startreadeep</source>
        <translation>Reading EEPROM</translation>
    </message>
    <message>
        <source>tr_msg_startreadflash</source>
        <translation>Reading flash</translation>
    </message>
    <message>
        <source>tr_msg_target_signature</source>
        <translation>Target signature: </translation>
    </message>
    <message>
        <source>tr_msg_verify_failed</source>
        <translation>Verify failed: </translation>
    </message>
    <message>
        <source>tr_msg_verify_mismatch</source>
        <translation>first difference at address 0x%1 (read 0x%2, expected 0x%3); %4 byte(s) differ.</translation>
    </message>
    <message>
        <source>tr_msg_verify_success</source>
        <translation>Verify OK: </translation>
    </message>
    <message>
        <source>tr_write_bytes</source>
        <translation>Writing %1 bytes of flash.</translation>
    </message>
    <message>
        <source>tr_err_methodnotarget</source>
        <translation>This method cannot run or reset the target.</translation>
    </message>
    <message>
        <source>tr_method_stk500</source>
        <translation>STK500 (Arduino)</translation>
    </message>
    <message>
        <source>tr_stk500_bootloader</source>
        <translation>Boot loader</translation>
    </message>
    <message>
        <source>tr_stk500_isp</source>
        <translation>ISP sketch (ArduinoISP)</translation>
    </message>
    <message>
        <source>tr_method_stk500v2</source>
        <translation>STK500 v2 (Arduino Mega, ISP programmers)</translation>
    </message>
    <message>
        <source>tr_stk500v2_bootloader</source>
        <translation>Arduino Mega 2560 boot loader</translation>
    </message>
    <message>
        <source>tr_stk500v2_programmer</source>
        <translation>STK500 v2 ISP programmer</translation>
    </message>
    <message>
        <source>tr_err_filetoolarge</source>
        <translation>The file holds flash data beyond %1 KB: </translation>
    </message>
    <message>
        <source>tr_err_noendrecord</source>
        <translation>The file ends without its end record after line %1 (cut short?): </translation>
    </message>
    <message>
        <source>tr_err_sreccorrupt</source>
        <translation>Line %1 of the S-record file is corrupt: </translation>
    </message>
    <message>
        <source>tr_err_elfforeign</source>
        <translation>Not an ELF file for the AVR (%1): </translation>
    </message>
    <message>
        <source>tr_err_elfmalformed</source>
        <translation>The ELF file is malformed (%1): </translation>
    </message>
    <message>
        <source>tr_err_elfoutside</source>
        <translation>The ELF file holds data outside flash, EEPROM, fuses, lock and signature (%1): </translation>
    </message>
    <message>
        <source>tr_err_textfile</source>
        <translation>The file is a text file, not a firmware image: </translation>
    </message>
    <message>
        <source>tr_err_filesignature</source>
        <translation>The file is built for the chip with signature %1, but the chip is %2 (signature %3): nothing written: </translation>
    </message>
    <message>
        <source>tr_msg_filefuses</source>
        <translation>The file carries fuse values %1 (not written); write them with: kiplo-cli fuses write %2</translation>
    </message>
    <message>
        <source>tr_msg_filelock</source>
        <translation>The file carries the lock byte %1 (not written); write it with: kiplo-cli lock write %1</translation>
    </message>
    <message>
        <source>tr_msg_fileeeprom</source>
        <translation>The file carries an EEPROM image (%1 bytes): the EEPROM is included.</translation>
    </message>
    <message>
        <source>tr_msg_fileeeprom_other</source>
        <translation>The file carries an EEPROM image (%1 bytes), left out: the EEPROM image comes from %2.</translation>
    </message>
    <message>
        <source>tr_msg_fileeeprom_unchecked</source>
        <translation>The file carries an EEPROM image (%1 bytes), left out: check &quot;EEPROM&quot; to include it.</translation>
    </message>
    <message>
        <source>tr_msg_fileeeprom_nomethod</source>
        <translation>The file carries an EEPROM image (%1 bytes), left out: this method cannot write EEPROM.</translation>
    </message>
    <message>
        <source>tr_msg_soleusbport</source>
        <translation>No port set: using the only USB serial port, %1</translation>
    </message>
    <message>
        <source>tr_method_updi</source>
        <translation>UPDI (USB-serial adapter)</translation>
    </message>
    <message>
        <source>tr_err_lockederase_needyes</source>
        <translation>The chip is locked: erasing unlocks it and clears its flash and EEPROM. Give --yes to erase it.</translation>
    </message>
    <message>
        <source>tr_err_megaloader_nofuses</source>
        <translation>The Mega's boot loader reads and writes no fuses or lock bits (an ISP programmer does).</translation>
    </message>
    <message>
        <source>tr_err_megaloader_noerase</source>
        <translation>The Mega's boot loader has no Chip Erase: it erases each page it writes.</translation>
    </message>
</context>
</TS>
