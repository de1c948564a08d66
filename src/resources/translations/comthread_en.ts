<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ComThread</name>
    <message>
        <source>tr_err_accessgroup</source>
        <translation>This user may not open the device. Add it to the group %1 (for example sudo usermod -aG %1 $USER, then log in again).</translation>
    </message>
    <message>
        <source>tr_err_baddevice</source>
        <translation>Cannot transfer: the device data give an invalid page layout</translation>
    </message>
    <message>
        <source>tr_err_blockread</source>
        <translation>Garbled reply to a block read (address 0x%1)</translation>
    </message>
    <message>
        <source>tr_err_br_responce</source>
        <translation>Bridge response error</translation>
    </message>
    <message>
        <source>tr_err_devnotselected</source>
        <translation>The AVR type is unknown</translation>
    </message>
    <message>
        <source>tr_err_ionotopend</source>
        <translation>The serial port is not open</translation>
    </message>
    <message>
        <source>tr_err_jobrunning</source>
        <translation>A write or read is running. Please wait until it ends.</translation>
    </message>
    <message>
        <source>tr_err_nosimchip</source>
        <translation>The simulator has no chip of that name (chips: %1)</translation>
    </message>
    <message>
        <source>tr_err_portinuse</source>
        <translation>the port is in use by another program</translation>
    </message>
    <message>
        <source>tr_err_portinuseby</source>
        <translation>the port is in use by process %1 (%2)</translation>
    </message>
    <message>
        <source>tr_err_portbusy</source>
        <translation>The serial port is busy with another operation</translation>
    </message>
    <message>
        <source>tr_err_sendqueuefull</source>
        <translation>Too much data waiting to be sent</translation>
    </message>
    <message>
        <source>tr_err_setprg_enabled</source>
        <translation>Programming Enable error</translation>
    </message>
    <message>
        <source>tr_err_spinotsupported</source>
        <translation>Not possible in SPI mode</translation>
    </message>
    <message>
        <source>tr_err_stk500_isbootloader</source>
        <translation>This board answers as a boot loader: use --stk500 bootloader (in the window, the setting STK500 board: Boot loader).</translation>
    </message>
    <message>
        <source>tr_err_stk500_issketch</source>
        <translation>This board answers as the ISP sketch: use --stk500 isp (in the window, the setting STK500 board: ISP sketch).</translation>
    </message>
    <message>
        <source>tr_err_targetnotrunning</source>
        <translation>The target is not running</translation>
    </message>
    <message>
        <source>tr_err_targetrunning</source>
        <translation>The target is running. Stop it first.</translation>
    </message>
    <message>
        <source>tr_ioerr_buffer</source>
        <translation>Serial port buffer error</translation>
    </message>
    <message>
        <source>tr_ioerr_pin</source>
        <translation>Serial port pin control error</translation>
    </message>
    <message>
        <source>tr_ioerr_port</source>
        <translation>Serial port setup error</translation>
    </message>
    <message>
        <source>tr_ioerr_receive</source>
        <translation>Serial port receive error</translation>
    </message>
    <message>
        <source>tr_ioerr_send</source>
        <translation>Serial port send error</translation>
    </message>
    <message>
        <source>tr_err_stk500_answer</source>
        <translation>Wrong answer to the STK500 %1 (%2)</translation>
    </message>
    <message>
        <source>tr_err_stk500_lostframe</source>
        <translation>The STK500 %1 lost its sync and synchronising again did not recover it</translation>
    </message>
    <message>
        <source>tr_err_stk500_noanswer</source>
        <translation>No answer to the STK500 %1</translation>
    </message>
    <message>
        <source>tr_err_stk500_noloader</source>
        <translation>No answer from the boot loader (is the board's reset wired, the baud rate right?)</translation>
    </message>
    <message>
        <source>tr_err_stk500_nosketch</source>
        <translation>No answer from the ISP sketch (is the sketch uploaded, the baud rate right?)</translation>
    </message>
    <message>
        <source>tr_err_stk500_loaderrefuses</source>
        <translation>A boot loader cannot run the chip's ISP instructions: no fuses and no Chip Erase through it</translation>
    </message>
    <message>
        <source>tr_err_stk500_noreset</source>
        <translation>This port has no modem lines (DTR/RTS), so the board cannot be reset</translation>
    </message>
    <message>
        <source>tr_stk500_enterprogramming</source>
        <translation>Enter Programming Mode</translation>
    </message>
    <message>
        <source>tr_stk500_getparameter</source>
        <translation>Get Parameter</translation>
    </message>
    <message>
        <source>tr_stk500_getsync</source>
        <translation>Get Sync</translation>
    </message>
    <message>
        <source>tr_stk500_leaveprogramming</source>
        <translation>Leave Programming Mode</translation>
    </message>
    <message>
        <source>tr_stk500_loadaddress</source>
        <translation>Load Address</translation>
    </message>
    <message>
        <source>tr_stk500_programpage</source>
        <translation>Program Page</translation>
    </message>
    <message>
        <source>tr_stk500_readpage</source>
        <translation>Read Page</translation>
    </message>
    <message>
        <source>tr_stk500_readsignature</source>
        <translation>Read Signature</translation>
    </message>
    <message>
        <source>tr_stk500_setdevice</source>
        <translation>Set Device</translation>
    </message>
    <message>
        <source>tr_stk500_universal</source>
        <translation>Universal (ISP instruction)</translation>
    </message>
    <message>
        <source>tr_err_onport</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>tr_err_trystk500</source>
        <translation>This port is %1: an Arduino board there speaks STK500 (kiplo-cli --method stk500, or the method in the settings).</translation>
    </message>
    <message>
        <source>tr_err_updi_noecho</source>
        <translation>%1: nothing came back of the bytes sent. On UPDI the adapter hears itself: join its TX to RX through a resistor (about 1 kΩ) and RX to the chip's UPDI pin, with GND shared.</translation>
    </message>
    <message>
        <source>tr_err_updi_echo</source>
        <translation>%1: the echo of the bytes sent came back wrong (sent %2, heard %3): a collision on the UPDI wire (the chip or another programmer talking), or a broken wire.</translation>
    </message>
    <message>
        <source>tr_err_updi_silent</source>
        <translation>%1: the chip does not answer on UPDI (no power, not on the UPDI pin, or the pin is set as GPIO or reset).</translation>
    </message>
    <message>
        <source>tr_err_updi_rate</source>
        <translation>%1 baud is above what this chip's UPDI can follow (at most %2 baud with its fastest UPDI clock).</translation>
    </message>
    <message>
        <source>tr_err_updi_locked</source>
        <translation>The chip is locked (lock bits set): its memories can be neither read nor written. Only erase unlocks it, erasing the flash and EEPROM.</translation>
    </message>
    <message>
        <source>tr_err_updi_nvmprog</source>
        <translation>The chip did not enter programming mode over UPDI.</translation>
    </message>
    <message>
        <source>tr_err_updi_nvmbusy</source>
        <translation>The chip's NVM controller stayed busy (time-out).</translation>
    </message>
    <message>
        <source>tr_err_updi_erase</source>
        <translation>The chip erase over UPDI did not complete.</translation>
    </message>
    <message>
        <source>tr_err_updi_noisp</source>
        <translation>A UPDI chip takes no ISP instructions (and has no calibration bytes to read through them).</translation>
    </message>
    <message>
        <source>tr_msg_updi_identity</source>
        <translation>SIB %1, serial number %2</translation>
    </message>
    <message>
        <source>tr_stk500v2_signon</source>
        <translation>Sign On</translation>
    </message>
    <message>
        <source>tr_stk500v2_loadaddress</source>
        <translation>Load Address</translation>
    </message>
    <message>
        <source>tr_stk500v2_enterprogmode</source>
        <translation>Enter Programming Mode</translation>
    </message>
    <message>
        <source>tr_stk500v2_leaveprogmode</source>
        <translation>Leave Programming Mode</translation>
    </message>
    <message>
        <source>tr_stk500v2_chiperase</source>
        <translation>Chip Erase</translation>
    </message>
    <message>
        <source>tr_stk500v2_programflash</source>
        <translation>Program Flash</translation>
    </message>
    <message>
        <source>tr_stk500v2_readflash</source>
        <translation>Read Flash</translation>
    </message>
    <message>
        <source>tr_stk500v2_programeeprom</source>
        <translation>Program EEPROM</translation>
    </message>
    <message>
        <source>tr_stk500v2_readeeprom</source>
        <translation>Read EEPROM</translation>
    </message>
    <message>
        <source>tr_stk500v2_programfuse</source>
        <translation>Program Fuse</translation>
    </message>
    <message>
        <source>tr_stk500v2_readfuse</source>
        <translation>Read Fuse</translation>
    </message>
    <message>
        <source>tr_stk500v2_programlock</source>
        <translation>Program Lock</translation>
    </message>
    <message>
        <source>tr_stk500v2_readlock</source>
        <translation>Read Lock</translation>
    </message>
    <message>
        <source>tr_stk500v2_readsignature</source>
        <translation>Read Signature</translation>
    </message>
    <message>
        <source>tr_stk500v2_readosccal</source>
        <translation>Read Calibration</translation>
    </message>
    <message>
        <source>tr_stk500v2_spimulti</source>
        <translation>SPI Multi</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_status</source>
        <translation>The STK500 v2 %1 failed (status %2)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_answer</source>
        <translation>Wrong answer to the STK500 v2 %1 (%2)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_noanswer</source>
        <translation>No answer to the STK500 v2 %1</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_noloader</source>
        <translation>No answer from the Mega's boot loader (is the board's reset wired, the baud rate 115200?)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_noprogrammer</source>
        <translation>No answer from the STK500 v2 programmer (is it on this port, the baud rate right?)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_loaderrefuses</source>
        <translation>The Mega's boot loader carries out no ISP instructions: no fuse or lock writes and no Chip Erase through it</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_pastapplication</source>
        <translation>The image reaches %2, past the end of the boot loader's application section at %1 (the boot section above is locked)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_bootsection</source>
        <translation>The boot loader cannot write its own boot section</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_pageagain</source>
        <translation>The boot loader writes the application page after page from the start, each page once after its reset: reset the board (reopen the port) before writing again</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_notprogramming</source>
        <translation>The STK500 v2 board is not in programming mode</translation>
    </message>
    <message>
        <source>tr_stk500v2_getparameter</source>
        <translation>Get Parameter</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_isbootloader</source>
        <translation>This board answers as the Arduino Mega's boot loader: use --variant bootloader (the boot loader variant in the settings)</translation>
    </message>
</context>
</TS>
