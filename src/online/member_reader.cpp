#include "online/member_reader.h"

#include <algorithm>
#include <stdexcept>

#include "platform/door/server_command.h"
#include "platform/door/server_error.h"

namespace member_exchange {

namespace {

// A member's pictures travel in parts of a few items (the rest read after the batch, a part at a time):
// a batch asks for few members' pictures, so that its answer stays within a few parts.
constexpr int kPictureListsPerBatch = 8;
// The state of the server's refusal to answer more of a batch than its bound.
constexpr char kAnswerBoundState[] = "54000";

// The members [from, to) that make the batch starting at from: within the batch's bound of calls and
// the pictures' bound, at least one.
qsizetype BatchEnd(const QList<Wanted>& wanted, qsizetype from) {
    int calls = 0;
    int pictureLists = 0;
    qsizetype to = from;
    for (; to < wanted.size(); ++to) {
        const Wanted& w = wanted[to];
        const int more = 1 + int(w.page) + int(w.pictures);
        if (to > from &&
            (calls + more > ServerBatch::kMaxCalls || pictureLists + int(w.pictures) > kPictureListsPerBatch))
            break;
        calls += more;
        pictureLists += int(w.pictures);
    }
    return to;
}

int Queue(ServerBatch& batch, const QList<ServerBatch::Reference>& references = {}) {
    const int at = batch.Add(references);
    // Readings are small, and a batch is cut to the bound of calls before it is filled.
    if (at < 0) throw std::logic_error("member readings overfill a batch");
    return at;
}

// The parameter by which the server answers a member's pictures in parts, from the first; a server
// without it answers them whole.
const QString kPicturesAfter = QStringLiteral("@z_after");

void AskPicturesInParts(ServerCommand& cmd, const QVariant& after) {
    if (cmd.ParameterNames().contains(kPicturesAfter, Qt::CaseInsensitive))
        cmd.SetValue(kPicturesAfter, after);
}

// The rest of a member's pictures after a part whose last item says how many follow, a part at a time.
void ReadRestOfPictures(ServerCommand& cmd, const QString& member, ServerRows part,
                        QList<Picture>& pictures) {
    while (!part.isEmpty() && part.column(QStringLiteral("following")) >= 0 &&
           part.column(QStringLiteral("image_id")) >= 0 &&
           part.value(part.size() - 1, QStringLiteral("following")).toInt() > 0) {
        const QVariant last = part.value(part.size() - 1, QStringLiteral("image_id"));
        cmd.SetCommandText(QStringLiteral("sp_GetImage"));
        cmd.SetValue(QStringLiteral("@z_filial"), member);
        AskPicturesInParts(cmd, last);
        part = cmd.Execute();
        // Each part starts after the last one: a server that answers from further back would keep the
        // download asking for ever, and a member's pictures taken twice or in part would replace his own.
        for (qsizetype i = 0; i < part.size(); ++i)
            if (part.value(i, QStringLiteral("image_id")).toLongLong() <= last.toLongLong())
                throw ServerError(QStringLiteral("服务器送来的图片不完整，下载未完成。"));
        pictures.append(PicturesOf(part));
    }
}

}  // namespace

void ReadMembers(ServerCommand& cmd, const QList<Wanted>& wanted,
                 const std::function<void(const Wanted&, ServerCopy&)>& got) {
    ServerBatch batch(cmd);
    for (qsizetype from = 0; from < wanted.size();) {
        const qsizetype to = BatchEnd(wanted, from);
        struct Placed {
            int member;
            int page = -1;
            int pictures = -1;
        };
        QList<Placed> placed;
        for (qsizetype i = from; i < to; ++i) {
            cmd.SetCommandText(QStringLiteral("sp_Getzpdata2"));
            cmd.SetValue(QStringLiteral("@z_filial_id"), wanted[i].id);
            placed.append(Placed{Queue(batch)});
        }
        const auto underItsName = [&](const QString& procedure, int member) {
            cmd.SetCommandText(procedure);
            return Queue(batch, {{QStringLiteral("@z_filial"), member, QStringLiteral("@z_filial")}});
        };
        for (qsizetype i = from; i < to; ++i) {
            Placed& p = placed[i - from];
            if (wanted[i].page) p.page = underItsName(QStringLiteral("sp_GetStory"), p.member);
            if (wanted[i].pictures) {
                cmd.SetCommandText(QStringLiteral("sp_GetImage"));
                AskPicturesInParts(cmd, 0);
                p.pictures =
                    Queue(batch, {{QStringLiteral("@z_filial"), p.member, QStringLiteral("@z_filial")}});
            }
        }
        const ServerBatch::Outcome outcome = batch.Send();
        qsizetype answered = to;
        if (outcome.failure) {
            // The server stops a batch whose answer reached its bound: the members answered whole are
            // taken, and the next batch starts at the first that was not.
            answered = from;
            while (answered < to) {
                const Placed& p = placed[answered - from];
                if (std::max({p.member, p.page, p.pictures}) >= outcome.done) break;
                ++answered;
            }
            if (outcome.failure->SqlState() != QLatin1String(kAnswerBoundState) || answered == from)
                throw *outcome.failure;
        }
        for (qsizetype i = from; i < answered; ++i) {
            const Placed& p = placed[i - from];
            ServerCopy copy;
            copy.member = MemberOf([&](const QString& name) { return batch.Out(p.member, name); });
            if (copy.member.id >= 1) {
                if (p.page >= 0) copy.page = PageOf(batch.Rows(p.page));
                if (p.pictures >= 0) {
                    const ServerRows part = batch.Rows(p.pictures);
                    copy.pictures = PicturesOf(part);
                    ReadRestOfPictures(cmd, copy.member.name, part, copy.pictures);
                }
            }
            got(wanted[i], copy);
        }
        from = answered;
    }
}

}  // namespace member_exchange
