// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The built-in simulator: a virtual bridge on a serial line with an AVR target
// behind it, also wired for the SPI method (RTS = MOSI, DTR = SCK, DCD = MISO,
// target reset held by the wiring). Instead of the bridge the line may lead to
// an Arduino board built around the chip (a boot loader on the chip itself), or
// to an Arduino running the ISP sketch with the chip on its SPI pins. One
// Simulator per chip name lives as long as the process, so closing and
// reopening the port keeps memories and fuses. Every member is thread-safe.
class Simulator
{
public:
    // What the user has plugged into the port, chosen when the line opens.
    // Opening with another board than last time plugs that board in (at
    // power-up); the chip and its memories stay.
    enum class Board {
        // The bridge device (also the SPI wiring on the modem lines).
        Bridge,
        // An Arduino board whose boot loader speaks STK500 version 1 as
        // optiboot 8.0 with EEPROM support does.
        // - Reset: an assertion of DTR or RTS (from neither to either) resets
        //   the board as its capacitor does and starts the boot loader. After
        //   every reset, also the watchdog's, the board starts after
        //   BoardTimes::startDelay, its UART keeping the first 3 bytes that
        //   come meanwhile.
        // - Commands: Get Sync '0', Get Parameter 'A' (0x81: 8, 0x82: 0, any
        //   other: 3; setBootloaderVersion changes the first two), Set Device
        //   'B' and 'E', Load Address 'U' (a word address for flash and EEPROM
        //   alike), Universal 'V' (0x14 0x00 0x10; on a chip over 128 KiB,
        //   Load Extended Address Byte 4D 00 ext 00 in it gives the flash
        //   address's bits from 128 KiB up, as RAMPZ does),
        //   Program Page 'd' and Read Page 't' (memtype 'E': EEPROM, any other:
        //   flash), Read Signature 'u'; any other command 0x14 0x10. Program
        //   Page sends 0x14 once it has the page, 0x10 once the page is written.
        // - Watchdog: it bites BoardTimes::watchdog after the last byte the boot
        //   loader took, 16 ms after 'Q', and 16 ms after a byte other than
        //   0x20 where a command ends (which gets no answer); the reset that
        //   follows starts the application.
        // - Pages: a length counts in its low byte only (0 = 256) on chips with
        //   pages under 256 bytes, so the bytes past it come where 0x20 should.
        //   Addresses wrap at the end of a memory. A flash page is erased and
        //   written whole at the address, each of its words taken once (the
        //   first wins); a page the PC does not send keeps its bytes. An odd
        //   flash length leaves the page erased and the board hanging until its
        //   watchdog bites.
        // - The application: it runs from power-up (plugging the board in,
        //   factoryReset; a greeting then goes unheard) and starts after the
        //   watchdog; it greets with "Hello from <chip>\r\n" and echoes every
        //   byte, unless flash word 0 is blank: then it is silent.
        Bootloader,
        // An Arduino running the ArduinoISP sketch (1.18) with the chip on its
        // SPI pins and pin 10 on the chip's reset. Its reset has the capacitor
        // that stops auto-reset, so the modem lines do nothing; its serial
        // buffer keeps 63 bytes. Universal 'V' shifts the 4 bytes to the chip
        // and answers the 4th byte shifted out; pages go as the sketch sends
        // them (Load Program Memory Page, and Write Program Memory Page for
        // each page of the Set Device page size it touched; EEPROM byte by
        // byte). An EEPROM page over the Set Device EEPROM size is refused
        // (0x14 0x11) before its bytes are read, so they are taken as commands.
        // As on an AVR board, a command that needs SPI before Enter Programming
        // Mode or after Leave Programming Mode hangs the sketch for good (until
        // a power-up).
        IspSketch,
        // An Arduino Mega 2560 with the STK500 version 2 boot loader its
        // boards ship with (answers as avrdude -c wiring sees them).
        // - Reset and start as Bootloader. From its start it waits
        //   BoardTimes::megaLoaderIdle for a byte, and as long again after
        //   each: then it starts the application (after a byte only when
        //   flash word 0 is programmed). Leave Programming Mode starts the
        //   application at once. The application is silent.
        // - Messages: a bad checksum drops the message without a word; the
        //   sequence number is echoed whatever it is. Sign On answers
        //   "AVRISP_2"; Get Parameter hardware 0x0F, software 2.10, 0 for the
        //   rest; Set Parameter, Enter Programming Mode succeed; any command it
        //   lacks answers STATUS_CMD_FAILED.
        // - Load Address shifts its 32 bits left by one into a byte address
        //   (bit 31 falls out): a word address for flash, and for EEPROM a byte
        //   address (halved back). Program and Read move the address on.
        // - Program Flash erases the page at a counter that starts at 0 and
        //   moves a page each time (up to the boot section at 8 KiB below the
        //   end), not the page addressed, then writes the data at the page
        //   addressed over what it holds. Chip Erase erases nothing, sets the
        //   counter back to 0 and answers STATUS_CMD_FAILED. Nothing is written
        //   in the boot section.
        // - Read Fuse, Read Lock and Read Signature answer the chip's bytes;
        //   SPI Multi looks at the instruction's first byte only (0x30 the
        //   signature byte, 0x50 the low fuse, 0x58 the high fuse, 0 else).
        MegaBootloader,
        // A serial ISP programmer speaking STK500 version 2 (AVR068), the chip
        // on its ISP pins; the modem lines do nothing. Sign On answers
        // "STK500_2"; parameters are kept (hardware 2, software 2.10). Enter
        // Programming Mode holds the chip's reset and tries the instruction
        // synchLoops times; Load Address takes a word address for flash (bit
        // 31: Load Extended Address Byte goes to the chip whenever the third
        // byte changes), a byte address for EEPROM. Program and Read Flash and
        // EEPROM shift the message's instructions per byte (page or word mode,
        // the write instruction when mode bit 7 asks for it) and move the
        // address on; fuses, lock, signature, calibration and SPI Multi shift
        // their instruction. A bad checksum is answered with
        // ANSWER_CKSUM_ERROR, an unknown command with STATUS_CMD_UNKNOWN.
        Stk500v2Programmer,
        // A chip of the tinyAVR 0/1/2, megaAVR 0, AVR Dx or Ex families on
        // its UPDI pin, the adapter's TX joined to RX through a resistor
        // (what SIM:<such a chip> opens).
        // - The wire: every byte the PC sends comes back to it as an echo,
        //   one reply of its own (so the reply faults hit echoes too: mute
        //   is a wire off, garbleReplies a garbled echo). The chip takes
        //   only 8E2 frames, at up to 16 UPDI clocks a bit (250 kbps at the
        //   default 4 MHz, where the data sheets recommend 225; faster once
        //   ASI_CTRLA raises the clock); any other frame puts it in its error
        //   state until a BREAK. Its UPDI listens from power-up.
        // - Other faults: setChipAbsent (the chip silent, the echo
        //   still there), vanish (the adapter pulled).
        // - BREAK: the line's break call, or a 0x00 sent at 4800 baud or
        //   less; it enables the UPDI and ends any instruction.
        // - Instructions after SYNCH 0x55: LDS, STS, LD, ST (pointer,
        //   post-increment), LDCS, STCS, REPEAT, KEY (NVMProg, NVMErase) and
        //   the System Information Block; answers come after the guard time
        //   (CTRLA.GTVAL), ACKs (0x40) unless CTRLA.RSD.
        // - ASI_RESET_REQ 0x59 then 0x00 resets the chip: into programming
        //   with the NVMProg key, erased (lock included) with NVMErase. A
        //   locked chip answers only the control registers and the keys.
        //   CTRLB.UPDIDIS lets the chip run and the UPDI sleep.
        // - The NVM controller of the chip's version, with the data sheets'
        //   busy times; an AVR Dx holds the bus (and the UPDI) while it
        //   writes.
        Updi
    };

    // The boards' own times, to be shortened by tests.
    struct BoardTimes {
        // From a reset until the board's program runs: an Arduino's fuses
        // choose the crystal start-up of 16K CK + 65 ms.
        std::chrono::microseconds startDelay{65000};
        // The boot loader's watchdog period (optiboot: 1 s).
        std::chrono::microseconds watchdog{1000000};
        // Boot loader: erasing and writing one flash page by SPM, at most
        // 4.5 ms each on every chip the simulator knows.
        std::chrono::microseconds pageWrite{9000};
        // Boot loader: writing one EEPROM byte (data sheets: 3.3 to 3.4 ms).
        std::chrono::microseconds eepromByte{3400};
        // ISP sketch: one 4-byte instruction, 32 SPI clocks at 125 kHz (a
        // 16 MHz board's nearest rate to the sketch's 1 MHz / 6) with its work.
        std::chrono::microseconds spiInstruction{260};
        // ISP sketch: the delays it keeps before Programming Enable (20 + 50 ms),
        // after each page commit (30 ms, the LED flicker) and after each EEPROM
        // byte (45 ms).
        std::chrono::microseconds programEnableDelay{70000};
        std::chrono::microseconds commitDelay{30000};
        std::chrono::microseconds eepromByteDelay{45000};
        // Mega boot loader: how long it waits for a byte before it leaves
        // for the application (its count of F_CPU / 2 polls).
        std::chrono::microseconds megaLoaderIdle{3000000};
        // STK500 v2 programmer: one 4-byte instruction to the chip, 32 SPI
        // clocks at about 1 MHz with the firmware's work, and the chip's own
        // page write by serial programming (4.5 ms on the ATmega2560).
        std::chrono::microseconds programmerInstruction{40};
        std::chrono::microseconds chipPageWrite{4500};
    };

    // The simulator for a chip name: any chip of the compiled-in catalogue,
    // or "ATmega161" (a real chip whose signature the catalogue does not
    // list), by its name or short part id in any case. nullptr for any other
    // name.
    static Simulator *get(const std::string &chipName);
    // A second board of the same chip, of its own, for the port name
    // portName: the one a port opens while the chip's board (get) is open
    // under another name. Kept for the process like the chip's board.
    static Simulator *spare(const std::string &chipName, const std::string &portName);
    // The chip that the plain port name "SIM" opens.
    static std::string defaultChip();
    // Every chip name the simulator knows, in a fixed order.
    static std::vector<std::string> chipNames();

    // --- The chip -------------------------------------------------------
    std::string chipName() const;
    std::array<uint8_t, 3> signature() const;
    int flashSize() const;
    int flashPageSize() const; // bytes
    int eepromSize() const;
    int eepromPageSize() const; // bytes
    std::vector<uint8_t> flash() const;
    std::vector<uint8_t> eeprom() const;
    void setFlash(const std::vector<uint8_t> &bytes); // from address 0, rest 0xFF
    void setEeprom(const std::vector<uint8_t> &bytes);
    std::array<uint8_t, 3> fuses() const; // low, high, extended
    void setFuses(const std::array<uint8_t, 3> &fuses);
    // Blank memories (0xFF), default fuses, bridge, board and pins at
    // power-up, default board times, no faults, no throttle, logs cleared.
    void factoryReset();
    BoardTimes boardTimes() const;
    void setBoardTimes(const BoardTimes &times);

    // A UPDI chip's configuration bytes (from its fuse base on) and lock.
    std::vector<uint8_t> configBytes() const;
    void setConfigBytes(const std::vector<uint8_t> &bytes);
    bool updiLocked() const;
    void setUpdiLocked(bool locked);

    // --- Observation for tests --------------------------------------------
    // Every byte the PC wrote to the line since the last clearLog(), in order.
    std::vector<uint8_t> writtenBytes() const;
    // Bytes that went towards the PC since the last clearLog(), echoes included.
    long bytesToPc() const;
    // Every 4-byte instruction the target executed over the SPI wiring (the
    // modem lines, or the ISP sketch's SPI pins).
    std::vector<std::array<uint8_t, 4>> spiInstructions() const;
    void clearLog();
    int bridgeState() const;       // 0..3, as last set by SetTargetState
    bool targetRunning() const;    // reset released and the program running
    uint8_t pinDirections() const; // bits 0..3, 1 = output
    uint8_t pinPortBits() const;   // bits 0..3, level or pull-up
    int modemCallCount() const;    // RTS/DTR/status calls, for the SPI tests
    // Assertions of DTR or RTS (from neither to either) while an Arduino board
    // was plugged in: the boot loader board's reset pulses.
    int resetCount() const;

    // --- Outside world ----------------------------------------------------
    void setDsr(bool on);
    void setCts(bool on);
    // Level driven from outside onto bridge pin k while it is an input.
    void setPinInput(int k, bool high);
    // The running target sends these bytes on its serial output (through the
    // bridge, or the boot loader board's running application).
    void targetSends(const std::vector<uint8_t> &bytes);
    // Raw bytes appear on the line towards the PC as they are (an extra reply).
    void injectLineBytes(const std::vector<uint8_t> &bytes);

    // --- Faults -------------------------------------------------------------
    // A board's reply is one STK500 response (0x14 ... 0x10), also when its
    // parts come at different times.
    void dropReplies(int frames);          // the next n reply frames never come
    void delayReplies(int frames, int ms); // the next n reply frames come ms late
    // The next n reply frames come with bytes inverted; a board's responses
    // with their first byte inverted.
    void garbleReplies(int frames);
    void truncateNextReply(int bytes); // only the first bytes of the next reply frame come
    // The bridge or board answers nothing (also no page data, no greeting).
    void setMute(bool mute);
    // The chip is out of its socket (or without power): it carries out no
    // instruction and every byte shifted out reads 0xFF (MISO pulled up).
    // A chip whose reset is disabled (RSTDISBL programmed, setFuses) reads
    // 0x00 instead.
    void setChipAbsent(bool absent);
    // A board's next n responses are a lone 0x15 (STK_NOSYNC) instead, as
    // from a board out of step; what the command did stays done.
    void noSyncReplies(int responses);
    // A board that talks only at this baud rate: while the PC's line is set
    // to another rate no byte crosses between them (each would be a framing
    // error). 0: any rate (the default).
    void setBoardBaud(int baud);
    // The user has this board on the port whatever the method expects (a
    // boot loader board taken for the ISP sketch): lines open to it.
    void plugBoardAlways(Board board);
    // The boot loader reports this software version (an older boot loader:
    // ATmegaBOOT reports 1.16) instead of optiboot's 8.0.
    void setBootloaderVersion(int major, int minor);
    // The next n STK500 version 2 answers carry another sequence number than
    // the message's, or a wrong checksum.
    void wrongSequenceReplies(int answers);
    void badChecksumReplies(int answers);
    // The block reads ahead .. ahead + times - 1 from now (0 = the next) bring
    // these bytes too, after the first `after` bytes of their block (0: right
    // after the reply frame; the block size: after the whole block).
    void strayInBlockReads(int ahead, int times, int after, const std::vector<uint8_t> &bytes);
    // The port vanishes (adapter pulled) once the PC has written n more bytes;
    // from then on every line call fails until the port is reopened after
    // reconnect().
    void vanishAfterWrittenBytes(long bytes);
    void vanishNow();
    void reconnect();
    bool vanished() const;
    // The next write of the page holding this flash address stores value there.
    void corruptFlashWrite(int address, uint8_t value);

    // --- Line rate ----------------------------------------------------------
    // How a write returns on a line with a rate: once its bytes have crossed
    // the line (a UART whose driver drains), or at once, the bytes still to
    // cross it (a USB serial adapter, which holds them in its own buffer).
    enum class Adapter { Draining, Buffered };
    // 0: the bridge answers at once. Otherwise every byte in either direction
    // takes 10 bit times at baud. The boards keep their own times on top.
    void setLineRate(int baud, Adapter adapter = Adapter::Draining);

    struct State;
    explicit Simulator(std::unique_ptr<State> state);
    ~Simulator();
    State &state() const { return *d; }

private:
    std::unique_ptr<State> d;
};
