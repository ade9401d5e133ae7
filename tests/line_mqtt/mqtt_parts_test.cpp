// The broker URL, the login from the settings file and the outbox on disk, without a broker.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>

#include "line/mqtt/mqtt_login.h"
#include "line/mqtt/mqtt_outbox.h"
#include "line/mqtt/mqtt_url.h"
#include "tests/support/temp_dir.h"

namespace vantorel::line {
namespace {

namespace fs = std::filesystem;

TEST(MqttUrl, TakesHostPortAndTlsAndRefusesEverythingElseWithItsReason) {
    std::string error;
    const auto plain = ParseMqttUrl("mqtt://broker.line7:1884", error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host, "broker.line7");
    EXPECT_EQ(plain->port, 1884);
    EXPECT_FALSE(plain->bTls);
    const auto tls = ParseMqttUrl("mqtts://broker/", error);
    ASSERT_TRUE(tls);
    EXPECT_TRUE(tls->bTls);
    EXPECT_EQ(tls->port, 8883);
    EXPECT_EQ(tls->Url(), "mqtts://broker:8883");
    const auto v6 = ParseMqttUrl("mqtt://[::1]:1883", error);
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->Url(), "mqtt://[::1]:1883");
    EXPECT_EQ(ParseMqttUrl("mqtt://h", error)->port, 1883);

    const std::vector<std::pair<std::string, std::string>> refused{
        {"http://broker:1883", "no broker URL"},
        {"broker:1883", "no broker URL"},
        {"mqtt://user:secret@broker:1883", "settings file"},
        {"mqtt://broker:1883/topic", "no path"},
        {"mqtt://:1883", "no host"},
        {"mqtt://broker:", "port"},
        {"mqtt://broker:0", "port"},
        {"mqtt://broker:65536", "port"},
        {"mqtt://broker:18x3", "port"},
        {"mqtt://[::1", "closing"},
        {"mqtt://bro ker", "space"},
    };
    for (const auto& [url, reason] : refused) {
        error.clear();
        EXPECT_FALSE(ParseMqttUrl(url, error)) << url;
        EXPECT_NE(error.find(reason), std::string::npos) << url << ": " << error;
        EXPECT_NE(error.find(url), std::string::npos) << "the URL is named: " << error;
    }
}

TEST(MqttUrl, StationIdsThatWouldSplitOrWidenATopicAreRefused) {
    EXPECT_TRUE(IsUsableStationId("line7-station.3"));
    for (const std::string& id :
         std::vector<std::string>{"", "a/b", "a+", "#", "a\nb", std::string(65, 'x')}) {
        EXPECT_FALSE(IsUsableStationId(id)) << id;
    }
}

TEST(MqttLogin, ComesFromTheMqttGroupAndOnlyFromARegularFile) {
    test::TempDir dir;
    const fs::path file = dir / "vantorel.ini";
    std::ofstream(file) << "[ports]\nslots-follow-ports=true\n[mqtt]\nuser=station7\n"
                           "password=s3cret\nca-file=/etc/line-ca.pem\n";
    std::vector<std::string> notes;
    const MqttLogin login = LoadMqttLogin(file, 1 << 20, notes);
    EXPECT_EQ(login.user, "station7");
    EXPECT_EQ(login.password, "s3cret");
    EXPECT_EQ(login.caFile, "/etc/line-ca.pem");
    EXPECT_TRUE(notes.empty());

    EXPECT_TRUE(LoadMqttLogin(dir / "missing.ini", 1 << 20, notes).user.empty());
    EXPECT_TRUE(notes.empty()) << "a missing file is no fault";

    const fs::path fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(LoadMqttLogin(fifo, 1 << 20, notes).user.empty());  // and it did not block
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("FIFO"), std::string::npos) << notes[0];

    notes.clear();
    std::ofstream(dir / "half.ini") << "[mqtt]\npassword=s3cret\n";
    EXPECT_TRUE(LoadMqttLogin(dir / "half.ini", 1 << 20, notes).password.empty());
    EXPECT_EQ(notes.size(), 1u);
}

std::vector<std::string> Payloads(const MqttOutbox& outbox) {
    std::vector<std::string> payloads;
    for (const OutboxEntry& entry : outbox.Entries()) {
        payloads.push_back(entry.payload);
    }
    return payloads;
}

TEST(MqttOutbox, KeepsItsLinesInOrderAcrossARestartAndForgetsWhatWasAcknowledged) {
    test::TempDir dir;
    const fs::path folder = dir / "outbox";
    // What is not the outbox's own stays as it is, even under names close to its own.
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "the operator's";
    std::ofstream(folder / "1.json") << "{}";
    ASSERT_EQ(::mkfifo((folder / "00000000000000000099.json").c_str(), 0600), 0);
    {
        MqttOutbox outbox(folder, 100);
        std::string error;
        ASSERT_TRUE(outbox.Open(error)) << error;
        bool bDropped = false;
        for (const char* payload : {"{\"slot\":1}", "{\"slot\":2}", "{\"slot\":3}"}) {
            ASSERT_TRUE(outbox.Add("vantorel/s1/handset", payload, bDropped, error)) << error;
            EXPECT_FALSE(bDropped);
        }
        outbox.Remove(outbox.Entries().front().sequence);
    }
    // A run killed while it wrote a message leaves its temporary file, never a torn message.
    std::ofstream(folder / "00000000000000000200.json.new") << "{\"topic\":\"vantorel/s1/ha";
    MqttOutbox restarted(folder, 100);
    std::string error;
    ASSERT_TRUE(restarted.Open(error)) << error;
    EXPECT_EQ(Payloads(restarted), (std::vector<std::string>{"{\"slot\":2}", "{\"slot\":3}"}));
    EXPECT_EQ(restarted.Entries().front().topic, "vantorel/s1/handset");
    EXPECT_FALSE(fs::exists(folder / "00000000000000000200.json.new"));
    // New lines come after the old, past every name of the pattern already there.
    bool bDropped = false;
    ASSERT_TRUE(restarted.Add("vantorel/s1/batch", "{\"end\":\"finished\"}", bDropped, error));
    EXPECT_GT(restarted.Entries().back().sequence, 99u);
    EXPECT_EQ(test::ReadFileText(folder / "notes.txt"), "the operator's");
    EXPECT_TRUE(fs::exists(folder / "1.json"));
    EXPECT_TRUE(fs::is_fifo(folder / "00000000000000000099.json"));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(MqttOutbox, IsBoundedByDroppingTheOldestAndSaysSo) {
    test::TempDir dir;
    std::string error;
    {
        MqttOutbox outbox(dir / "outbox", 2);
        ASSERT_TRUE(outbox.Open(error));
        bool bDropped = false;
        outbox.Add("t", "1", bDropped, error);
        outbox.Add("t", "2", bDropped, error);
        EXPECT_FALSE(bDropped);
        outbox.Add("t", "3", bDropped, error);
        EXPECT_TRUE(bDropped);
        EXPECT_EQ(Payloads(outbox), (std::vector<std::string>{"2", "3"}));
    }
    MqttOutbox reread(dir / "outbox", 2);
    ASSERT_TRUE(reread.Open(error));
    EXPECT_EQ(Payloads(reread), (std::vector<std::string>{"2", "3"}));
}

TEST(MqttOutbox, AFullDiskKeepsTheLineInMemoryAndLeavesNoFileBehind) {
    test::TempDir dir;
    bool bFull = true;
    auto outbox = std::make_unique<MqttOutbox>(
        dir / "outbox", 10, [&](int fd, const void* data, size_t size) -> ssize_t {
            if (bFull) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        });
    std::string error;
    ASSERT_TRUE(outbox->Open(error));
    bool bDropped = false;
    EXPECT_FALSE(outbox->Add("t", "kept", bDropped, error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
    EXPECT_EQ(Payloads(*outbox), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(std::count_if(fs::directory_iterator(dir / "outbox"), {},
                            [](const fs::directory_entry& item) {
                                return item.path().filename() != ".lock";
                            }),
              0);
    bFull = false;
    EXPECT_TRUE(outbox->Add("t", "written", bDropped, error));
    outbox->Remove(outbox->Entries().front().sequence);  // the one in memory only
    outbox.reset();
    MqttOutbox reread(dir / "outbox", 10);
    ASSERT_TRUE(reread.Open(error));
    EXPECT_EQ(Payloads(reread), (std::vector<std::string>{"written"}));
}

TEST(MqttOutbox, OneRunAtATimeOwnsAStationsOutbox) {
    test::TempDir dir;
    std::string error;
    auto first = std::make_unique<MqttOutbox>(dir / "outbox", 10);
    ASSERT_TRUE(first->Open(error)) << error;
    bool bDropped = false;
    ASSERT_TRUE(first->Add("t", "first's", bDropped, error));
    MqttOutbox second(dir / "outbox", 10);
    EXPECT_FALSE(second.Open(error));
    EXPECT_NE(error.find("in use by another run"), std::string::npos) << error;
    EXPECT_TRUE(second.Entries().empty()) << "it never takes the other's messages";
    first.reset();
    MqttOutbox third(dir / "outbox", 10);
    ASSERT_TRUE(third.Open(error)) << error;
    EXPECT_EQ(Payloads(third), std::vector<std::string>{"first's"});
}

TEST(MqttOutbox, AFolderThatCannotBeUsedIsSaid) {
    test::TempDir dir;
    std::ofstream(dir / "file") << "x";
    MqttOutbox outbox(dir / "file", 10);
    std::string error;
    EXPECT_FALSE(outbox.Open(error));
    EXPECT_NE(error.find((dir / "file").string()), std::string::npos) << error;
    bool bDropped = false;
    EXPECT_TRUE(outbox.Add("t", "in memory", bDropped, error));
    EXPECT_EQ(outbox.Entries().size(), 1u);
}

}  // namespace
}  // namespace vantorel::line
